// A read-only view of bytes held elsewhere: a vector, or an input file mapped into memory. It
// is made from a vector where one is given, so that code reading bytes takes either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cli {

class ByteView {
 public:
  ByteView(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // Not explicit: a vector is read as a view of it wherever one is taken.
  ByteView(const std::vector<uint8_t>& bytes) : data_(bytes.data()), size_(bytes.size()) {}

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const uint8_t& operator[](size_t at) const { return data_[at]; }
  const uint8_t* begin() const { return data_; }
  const uint8_t* end() const { return data_ + size_; }

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace cli
