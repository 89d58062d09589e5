// The byte stream that all image data goes through.
//
// Contract: no operation throws and none reports a message. A failure shows only as the
// operation's result (0 items, none, false, a value that must not be used) and in two flags:
// eof() is set by a read that met the end of the data, error() by an operation that failed.
// Callers test the flags after the operations that matter to them, not after every call. A short
// read means the end or an error, never "try again".
//
// Multi-byte values follow bigEndian, for the bytes b0 b1 ... in stream order:
//
//   operation            bigEndian clear                 bigEndian set
//   readU16 / writeU16   b0 + 256 * b1                   256 * b0 + b1
//   readU32 / writeU32   b0 least significant            b0 most significant
//   readU64 / writeU64   all eight least significant     b0..b3 the low half, b4..b7 the high
//                        first                           half, each half most significant first
//
// With bigEndian set a 64-bit value is thus only swapped within its halves, the low half still
// coming first; writing and reading agree, so a value written reads back the same.
//
// The virtual operations keep this order in every class of the family.
#pragma once

#include <cstdint>

class VStream {
 public:
  VStream() = default;
  virtual ~VStream();
  VStream(const VStream&) = delete;
  VStream& operator=(const VStream&) = delete;

  // Opens the named resource; the base answers true and does nothing.
  virtual bool open(const char* path, const char* mode);
  // Moves the position: origin 0 from the start, 1 from the current position, 2 from the end.
  virtual bool seek(int32_t offset, int32_t origin) = 0;
  virtual bool eof() = 0;
  // The stream has nothing to work on (no file, or no bytes).
  virtual bool bad() = 0;
  virtual bool error();
  virtual uint32_t tell() = 0;
  virtual uint32_t size() = 0;
  // Seconds since 1970-01-01 00:00 UTC of the last change; the base answers 0.
  virtual uint32_t modifiedTime();
  virtual uint8_t readByte() = 0;
  virtual uint16_t readU16() = 0;
  virtual uint32_t readU32() = 0;
  virtual uint64_t readU64() = 0;
  // Reads up to itemSize * itemCount bytes; answers the number of whole items read.
  virtual uint32_t read(void* buffer, uint32_t itemSize, uint32_t itemCount) = 0;
  // Reads one line of at most capacity - 1 characters, zero-terminated; none when nothing was read.
  virtual char* readLine(char* buffer, int32_t capacity) = 0;
  // Writes the low 8 bits of the value.
  virtual void writeByte(uint32_t value) = 0;
  // Each writes its value as one item and answers the items written, 1 or 0; writeU16 writes the
  // low 16 bits.
  virtual uint32_t writeU16(uint32_t value) = 0;
  virtual uint32_t writeU32(uint32_t value) = 0;
  virtual uint32_t writeU64(uint64_t value) = 0;
  // Writes itemSize * itemCount bytes; answers the number of whole items written.
  virtual uint32_t write(const void* data, uint32_t itemSize, uint32_t itemCount) = 0;
  // Writes a zero-terminated text without its terminator.
  virtual int32_t writeString(const char* text) = 0;
  // Writes text formatted by the C library's printf rules; answers the number of characters.
  virtual int32_t print(const char* format, ...) = 0;
  // Releases the stream's resource; the base does nothing.
  virtual void close();

  uint8_t bigEndian = 0;  // set by callers before their first access
};

// What a reader tests after the reads that matter: the data ended, or it could not be read at
// all (a file stream's read error answers 0xFF bytes without reaching the end, which would make
// a continuation run or a row of pixels out of nothing).
inline bool inputFailed(VStream& stream) { return stream.eof() || stream.error(); }
