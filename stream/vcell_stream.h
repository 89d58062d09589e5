// The multi-byte value operations of a stream class, written once for all of them: a value is one
// cell of 2, 4 or 8 bytes in stream order (stream/byte_order.h), read by the class's own
// readCell and written with its write.
//
// VCellStream sits between VStream and the class (class VMemStream : public
// VCellStream<VMemStream>). It only overrides operations that VStream declares and has no data,
// so the table of virtual operations, their order and the object's layout stay exactly VStream's.
#pragma once

#include <cstdint>

#include "stream/byte_order.h"
#include "stream/vstream.h"

// Stream provides bool readCell(uint8_t* cell, uint32_t bytes): true when the whole cell was
// read; a false answer leaves the flags as the class's reads leave them.
template <typename Stream>
class VCellStream : public VStream {
 public:
  uint16_t readU16() override {
    uint8_t cell[2];
    return self().readCell(cell, 2) ? byte_order::decodeU16(cell, bigEndian) : 0;
  }
  uint32_t readU32() override {
    uint8_t cell[4];
    return self().readCell(cell, 4) ? byte_order::decodeU32(cell, bigEndian) : 0;
  }
  uint64_t readU64() override {
    uint8_t cell[8];
    return self().readCell(cell, 8) ? byte_order::decodeU64(cell, bigEndian) : 0;
  }
  uint32_t writeU16(uint32_t value) override {
    uint8_t cell[2];
    byte_order::encodeU16(value, bigEndian, cell);
    return write(cell, 2, 1);
  }
  uint32_t writeU32(uint32_t value) override {
    uint8_t cell[4];
    byte_order::encodeU32(value, bigEndian, cell);
    return write(cell, 4, 1);
  }
  uint32_t writeU64(uint64_t value) override {
    uint8_t cell[8];
    byte_order::encodeU64(value, bigEndian, cell);
    return write(cell, 8, 1);
  }

 private:
  Stream& self() { return static_cast<Stream&>(*this); }
};
