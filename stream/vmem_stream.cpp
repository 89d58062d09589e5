#include "stream/vmem_stream.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint64_t kLargestBlock = 0xFFFFFFFFu;  // capacities are 32-bit

bool isLineEnd(uint8_t byte) { return byte == 0x0A || byte == 0x0D; }

}  // namespace

VMemStream::VMemStream(void* hostBlock, uint32_t size)
    : external_(1), data_(static_cast<uint8_t*>(hostBlock)), dataSize_(hostBlock == nullptr ? 0 : size) {}

VMemStream::VMemStream(MemAllocFn allocate, MemFreeFn release, MemReallocFn reallocate, uint32_t firstCapacity,
                       uint32_t growBy)
    : external_(0),
      data_(nullptr),
      dataSize_(0),
      allocate_(allocate),
      release_(release),
      reallocate_(reallocate),
      growBy_(growBy),
      capacity_(firstCapacity) {
  data_ = allocate_ == nullptr ? nullptr : static_cast<uint8_t*>(allocate_(capacity_));
  if (data_ == nullptr) {
    errorFlag_ = 1;
    capacity_ = 0;
  }
}

VMemStream::~VMemStream() { close(); }

void VMemStream::close() {
  if (external_) return;
  if (data_ != nullptr && release_ != nullptr) release_(data_);
  data_ = nullptr;
  position_ = 0;
  dataSize_ = 0;
  capacity_ = 0;
  eofFlag_ = 0;
  errorFlag_ = 0;
}

void* VMemStream::takeBlock() {
  if (external_) return nullptr;
  void* block = data_;
  data_ = nullptr;
  capacity_ = 0;
  return block;
}

void VMemStream::presizeOwnBlock(MemReallocFn presize, uint32_t bytes) {
  if (external_ || errorFlag_ || data_ == nullptr || bytes <= capacity_) return;
  // A growth by growBy may pass the last byte by up to growBy - 1.
  const uint64_t room = uint64_t(bytes) + growBy_;
  void* block = presize(data_, room < kLargestBlock ? uint32_t(room) : uint32_t(kLargestBlock));
  if (block != nullptr) data_ = static_cast<uint8_t*>(block);
}

bool VMemStream::seek(int32_t offset, int32_t origin) {
  int64_t target;
  switch (origin) {
    case 0: target = offset; break;
    case 1: target = int64_t(position_) + offset; break;
    case 2: target = int64_t(dataSize_) + offset; break;
    default: return false;
  }
  if (target < 0 || target > int64_t(dataSize_)) return false;
  position_ = uint32_t(target);
  eofFlag_ = 0;
  return true;
}

bool VMemStream::eof() { return eofFlag_ != 0; }

bool VMemStream::bad() { return dataSize_ == 0; }

bool VMemStream::error() { return errorFlag_ != 0; }

uint32_t VMemStream::tell() { return position_; }

uint32_t VMemStream::size() { return dataSize_; }

uint8_t VMemStream::readByte() {
  if (position_ >= dataSize_) {
    eofFlag_ = 1;
    return 0;
  }
  return data_[position_++];
}

bool VMemStream::readCell(uint8_t* cell, uint32_t bytes) {
  if (dataSize_ - position_ < bytes) {
    eofFlag_ = 1;
    return false;
  }
  std::memcpy(cell, data_ + position_, bytes);
  position_ += bytes;
  return true;
}

uint32_t VMemStream::read(void* buffer, uint32_t itemSize, uint32_t itemCount) {
  if (buffer == nullptr || itemSize == 0) return 0;
  // In 64 bits: a product past 32 bits must not wrap into a small request.
  const uint64_t wanted = uint64_t(itemSize) * itemCount;
  const uint32_t available = dataSize_ - position_;
  const uint32_t n = wanted < available ? uint32_t(wanted) : available;
  if (wanted > available) eofFlag_ = 1;
  if (n != 0) std::memcpy(buffer, data_ + position_, n);
  position_ += n;
  return n / itemSize;
}

char* VMemStream::readLine(char* buffer, int32_t capacity) {
  if (buffer == nullptr || capacity <= 1) return nullptr;
  int32_t stored = 0;
  while (stored < capacity - 1) {
    if (position_ >= dataSize_) {  // the end of the data: the line ends here, if it has begun
      eofFlag_ = 1;
      if (stored == 0) return nullptr;
      break;
    }
    const uint8_t byte = data_[position_++];
    buffer[stored++] = char(byte);
    if (isLineEnd(byte)) {
      consumeSecondLineEnd();
      break;
    }
  }
  buffer[stored] = 0;
  return buffer;
}

// After a line end, one more byte is read: a second line-end byte belongs to the same line end
// and is consumed, anything else is left for the next read.
void VMemStream::consumeSecondLineEnd() {
  if (position_ >= dataSize_) {
    eofFlag_ = 1;
    return;
  }
  if (isLineEnd(data_[position_])) ++position_;
}

void VMemStream::writeByte(uint32_t value) {
  const uint8_t byte = uint8_t(value);
  if (!external_) {
    write(&byte, 1, 1);
    return;
  }
  if (position_ < dataSize_) data_[position_++] = byte;
}

uint32_t VMemStream::write(const void* data, uint32_t itemSize, uint32_t itemCount) {
  if (errorFlag_ || itemSize == 0 || itemCount == 0 || data == nullptr) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  const uint64_t wanted = uint64_t(itemSize) * itemCount;
  if (external_) {
    const uint32_t room = dataSize_ - position_;
    return writeToHostBlock(bytes, wanted < room ? uint32_t(wanted) : room) / itemSize;
  }
  return uint32_t(writeToOwnBlock(bytes, wanted) / itemSize);
}

uint32_t VMemStream::writeToHostBlock(const uint8_t* bytes, uint32_t n) {
  if (n != 0) std::memcpy(data_ + position_, bytes, n);
  position_ += n;
  return n;
}

uint64_t VMemStream::writeToOwnBlock(const uint8_t* bytes, uint64_t wanted) {
  uint32_t first = 0;
  if (position_ < capacity_) {
    const uint32_t room = capacity_ - position_;
    first = wanted < room ? uint32_t(wanted) : room;
    std::memcpy(data_ + position_, bytes, first);
    position_ += first;
    if (position_ > dataSize_) dataSize_ = position_;
  }
  const uint64_t rest = wanted - first;
  if (rest == 0) return first;
  // The block is full: it grows by the rest, or by growBy when that is more.
  dataSize_ = capacity_;
  position_ = capacity_;
  if (!grow(rest)) return 0;
  std::memcpy(data_ + position_, bytes + first, size_t(rest));
  position_ += uint32_t(rest);
  dataSize_ = position_;
  return first + rest;
}

bool VMemStream::grow(uint64_t atLeast) {
  const uint64_t newCapacity = uint64_t(capacity_) + (atLeast > growBy_ ? atLeast : growBy_);
  if (newCapacity > kLargestBlock) {
    giveUpBlockAfterFailure();
    return false;
  }
  uint8_t* grown = nullptr;
  if (reallocate_ != nullptr) {
    grown = static_cast<uint8_t*>(reallocate_(data_, uint32_t(newCapacity)));
  } else if (allocate_ != nullptr) {
    grown = static_cast<uint8_t*>(allocate_(uint32_t(newCapacity)));
    if (grown != nullptr) {
      if (dataSize_ != 0) std::memcpy(grown, data_, dataSize_);
      if (data_ != nullptr && release_ != nullptr) release_(data_);
      data_ = nullptr;
    }
  }
  if (grown == nullptr) {
    giveUpBlockAfterFailure();
    return false;
  }
  data_ = grown;
  capacity_ = uint32_t(newCapacity);
  return true;
}

// A failed growth leaves the old block with the stream: nobody else holds it, so it is released
// here rather than lost. The stream holds no block from then on and refuses every write;
// dataSize_ keeps the count of bytes written before.
void VMemStream::giveUpBlockAfterFailure() {
  if (data_ != nullptr && release_ != nullptr) release_(data_);
  data_ = nullptr;
  capacity_ = 0;
  errorFlag_ = 1;
}

int32_t VMemStream::writeString(const char* text) {
  if (text == nullptr) return 0;
  return int32_t(write(text, 1, uint32_t(std::strlen(text))));
}

int32_t VMemStream::print(const char* format, ...) {
  if (format == nullptr) return -1;
  // One more character than the limit for the terminator: a text of exactly kPrintLimit
  // characters fits whole, a longer one answers -1 and nothing is written.
  char text[kPrintLimit + 1];
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length < 0 || uint32_t(length) > kPrintLimit) return -1;
  if (length > 0) write(text, uint32_t(length), 1);
  return int32_t(length);
}
