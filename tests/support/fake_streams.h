// Streams that misbehave on purpose, for tests that drive the format code directly (they need
// the filter's core linked in). Each wraps a memory stream and changes one thing:
// - WriteFailingStream: writes fail once a budget of bytes is used up (the save's WERR paths);
// - EarlyEndingStream: the data ends before the size the stream claims (rows cut short).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/host_callbacks.h"
#include "stream/byte_order.h"
#include "stream/vmem_stream.h"

namespace testing_support {

// Passes every operation to an inner memory stream; the fakes below override a few.
class ForwardingStream : public VStream {
 public:
  explicit ForwardingStream(VMemStream* inner) : inner_(inner) {}
  ~ForwardingStream() override { delete inner_; }

  bool seek(int32_t offset, int32_t origin) override { return sync(), inner_->seek(offset, origin); }
  bool eof() override { return inner_->eof(); }
  bool bad() override { return inner_->bad(); }
  bool error() override { return inner_->error(); }
  uint32_t tell() override { return inner_->tell(); }
  uint32_t size() override { return inner_->size(); }
  uint8_t readByte() override { return sync(), inner_->readByte(); }
  uint16_t readU16() override { return sync(), inner_->readU16(); }
  uint32_t readU32() override { return sync(), inner_->readU32(); }
  uint64_t readU64() override { return sync(), inner_->readU64(); }
  uint32_t read(void* buffer, uint32_t itemSize, uint32_t itemCount) override {
    return sync(), inner_->read(buffer, itemSize, itemCount);
  }
  char* readLine(char* buffer, int32_t capacity) override { return sync(), inner_->readLine(buffer, capacity); }
  // The value writers go through write, so a fake that overrides write sees every byte.
  void writeByte(uint32_t value) override {
    const uint8_t byte = uint8_t(value);
    write(&byte, 1, 1);
  }
  uint32_t writeU16(uint32_t value) override { return writeCell(2, value); }
  uint32_t writeU32(uint32_t value) override { return writeCell(4, value); }
  uint32_t writeU64(uint64_t value) override { return writeCell(8, value); }
  uint32_t write(const void* data, uint32_t itemSize, uint32_t itemCount) override {
    return inner_->write(data, itemSize, itemCount);
  }
  int32_t writeString(const char* text) override { return int32_t(write(text, 1, uint32_t(std::strlen(text)))); }
  int32_t print(const char* format, ...) override {
    char text[VMemStream::kPrintLimit + 1];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (length < 0 || length > int(VMemStream::kPrintLimit)) return -1;
    write(text, uint32_t(length), 1);
    return length;
  }

 protected:
  VMemStream& inner() { return *inner_; }

 private:
  // Keeps the inner stream's byte order the same as the one callers set here.
  void sync() { inner_->bigEndian = bigEndian; }
  uint32_t writeCell(uint32_t bytes, uint64_t value) {
    uint8_t cell[8];
    if (bytes == 2) byte_order::encodeU16(uint32_t(value), bigEndian, cell);
    if (bytes == 4) byte_order::encodeU32(uint32_t(value), bigEndian, cell);
    if (bytes == 8) byte_order::encodeU64(value, bigEndian, cell);
    return write(cell, bytes, 1);
  }
  VMemStream* inner_;
};

// An output stream over a growable C-heap block whose writes stop after `budget` bytes: the
// write that crosses the budget stores what still fits and answers the whole items written, and
// error() is set from then on.
class WriteFailingStream : public ForwardingStream {
 public:
  explicit WriteFailingStream(uint32_t budget)
      : ForwardingStream(new VMemStream(&host::hostMemAlloc, &host::hostMemFree, &host::hostMemRealloc, 16, 16)),
        budget_(budget) {}

  uint32_t write(const void* data, uint32_t itemSize, uint32_t itemCount) override {
    if (data == nullptr || itemSize == 0) return 0;
    const uint64_t wanted = uint64_t(itemSize) * itemCount;
    const uint64_t room = budget_ - used_;
    if (wanted <= room) {
      used_ += uint32_t(wanted);
      return ForwardingStream::write(data, itemSize, itemCount);
    }
    failed_ = true;
    const uint32_t fits = uint32_t(room);
    used_ = budget_;
    if (fits != 0) ForwardingStream::write(data, 1, fits);
    return fits / itemSize;
  }
  bool error() override { return failed_ || ForwardingStream::error(); }

  // The bytes that reached the stream.
  std::vector<uint8_t> bytes() {
    const uint32_t n = inner().size();
    std::vector<uint8_t> out(n);
    const uint32_t position = inner().tell();
    inner().seek(0, 0);
    if (n != 0) inner().read(out.data(), 1, n);
    inner().seek(int32_t(position), 0);
    return out;
  }

 private:
  uint32_t budget_;
  uint32_t used_ = 0;
  bool failed_ = false;
};

// The bytes an EarlyEndingStream holds; a base of it so that they exist before the stream over them.
struct HeldBytes {
  std::vector<uint8_t> held;
};

// An input stream that holds only the first `delivered` of the given bytes but claims the size
// of all of them, like a file that was cut while it was being read.
class EarlyEndingStream : private HeldBytes, public ForwardingStream {
 public:
  EarlyEndingStream(const std::vector<uint8_t>& bytes, size_t delivered)
      : HeldBytes{std::vector<uint8_t>(
            bytes.begin(), bytes.begin() + std::ptrdiff_t(delivered < bytes.size() ? delivered : bytes.size()))},
        ForwardingStream(new VMemStream(held.empty() ? nullptr : held.data(), uint32_t(held.size()))),
        claimedSize_(uint32_t(bytes.size())) {}

  uint32_t size() override { return claimedSize_; }
  bool bad() override { return claimedSize_ == 0; }

 private:
  uint32_t claimedSize_;
};

}  // namespace testing_support
