// A VStream over memory, in one of two kinds:
// - over the host's block (an information or load call): reads its bytes and never grows,
//   releases or gives up the block;
// - over a growable block of its own (a save): obtained and grown through three allocation
//   callbacks fixed at construction (the host's, or the C library's), and given up at the end of
//   the call with takeBlock so that the host receives it.
#pragma once

#include <cstdint>

#include "interface/callbacks.h"
#include "stream/vcell_stream.h"

class VMemStream : public VCellStream<VMemStream> {
 public:
  // Over the host's block of size bytes, positioned at 0.
  VMemStream(void* hostBlock, uint32_t size);
  // Over an own block: a first block of firstCapacity bytes is obtained at once with allocate;
  // when that gives none, error() is set and every write is refused. reallocate may be none: the
  // stream then grows by allocating a new block, copying and releasing the old one.
  VMemStream(MemAllocFn allocate, MemFreeFn release, MemReallocFn reallocate, uint32_t firstCapacity, uint32_t growBy);
  ~VMemStream() override;  // as close()

  // Target from the start (0), the position (1) or the end of the data (2); a target outside 0 to
  // size() answers false and changes nothing; success clears eof().
  bool seek(int32_t offset, int32_t origin) override;
  bool eof() override;
  // True when the stream holds no bytes (a new own block, or an empty host block).
  bool bad() override;
  bool error() override;
  uint32_t tell() override;
  // For an own block: the highest position ever written, not the capacity.
  uint32_t size() override;
  // With no byte left: 0, with eof() set.
  uint8_t readByte() override;
  // readU16, readU32 and readU64 (VCellStream) with too few bytes left: 0, eof() set and the
  // position not moved.
  // Copies what is available of itemSize * itemCount bytes, setting eof() when that was not all;
  // answers the whole items copied.
  uint32_t read(void* buffer, uint32_t itemSize, uint32_t itemCount) override;
  // A line feed or carriage return ends the line and is kept; one directly following line-end
  // byte (CR LF, LF CR, ...) is consumed with it.
  char* readLine(char* buffer, int32_t capacity) override;
  // Over the host's block: stores the byte when the position is inside it, else nothing.
  void writeByte(uint32_t value) override;
  // Over the host's block: never past its end. Over an own block: grows it when the bytes do
  // not fit, by at least growBy; a failed growth sets error() and the stream holds no block.
  uint32_t write(const void* data, uint32_t itemSize, uint32_t itemCount) override;
  int32_t writeString(const char* text) override;
  // Formats into 1024 characters: a longer text answers -1 and nothing is written.
  int32_t print(const char* format, ...) override;
  // For an own block: releases it; then the stream is empty with both flags clear.
  void close() override;

  // Gives the own block to the caller (none when the stream holds none); from then on the
  // stream holds no block and releases nothing. size() still tells the bytes written.
  void* takeBlock();

  // Gives an own block room for every capacity that writes of bytes in all grow it to, through
  // presize(block, size), which answers the block, moved with its bytes or as it was. The
  // capacity stays the stream's own, so that its growth asks reallocate for the same sizes as
  // without: for an allocator that then finds them in place (the C heap's of a memory save),
  // never for a host's. Nothing when bytes fit the capacity.
  void presizeOwnBlock(MemReallocFn presize, uint32_t bytes);

  bool external() const { return external_ != 0; }
  uint32_t capacity() const { return capacity_; }

  // The largest text print writes.
  static constexpr uint32_t kPrintLimit = 1024;

 private:
  friend class VCellStream<VMemStream>;
  uint32_t writeToHostBlock(const uint8_t* bytes, uint32_t wanted);
  uint64_t writeToOwnBlock(const uint8_t* bytes, uint64_t wanted);
  bool grow(uint64_t atLeast);
  void giveUpBlockAfterFailure();
  bool readCell(uint8_t* cell, uint32_t bytes);
  void consumeSecondLineEnd();

  uint8_t external_;
  uint8_t eofFlag_ = 0;
  uint8_t errorFlag_ = 0;
  uint8_t* data_;
  uint32_t dataSize_;
  uint32_t position_ = 0;
  MemAllocFn allocate_ = nullptr;
  MemFreeFn release_ = nullptr;
  MemReallocFn reallocate_ = nullptr;
  uint32_t growBy_ = 0;
  uint32_t capacity_ = 0;
};
