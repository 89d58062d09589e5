// The bytes of one input: a regular file mapped into memory, read only, or the bytes read from
// standard input (or from a file that cannot be mapped). A mapped file's pages are the system's
// file cache itself, where reading the file into a buffer of its own takes a fresh page of memory
// for every 4 KB (for a 3 MB camera photo, 2 to 3 ms of a 40 ms conversion). The JPEG and PNG
// decoders read the mapping in place; the other readers take a copy. A file that another program
// cuts short while it is mapped raises SIGBUS when the missing pages are read, which ends lorq
// as for a damaged file (catchInputsCutShort).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/cli/byte_view.h"

namespace cli {

class InputBytes {
 public:
  explicit InputBytes(std::vector<uint8_t> held) : held_(std::move(held)) {}
  // The first size bytes of an open file mapped into memory, or nothing when it cannot be.
  static std::optional<InputBytes> mapped(int descriptor, size_t size);

  InputBytes(InputBytes&& other) noexcept;
  InputBytes& operator=(InputBytes&& other) noexcept;
  InputBytes(const InputBytes&) = delete;
  InputBytes& operator=(const InputBytes&) = delete;
  ~InputBytes();

  ByteView view() const { return mapping_ ? ByteView(mapping_, mappedSize_) : ByteView(held_); }
  size_t size() const { return view().size(); }
  // A vector of the bytes, for the steps that keep or change them.
  std::vector<uint8_t> copy() const;

 private:
  InputBytes(const uint8_t* mapping, size_t size) : mapping_(mapping), mappedSize_(size) {}
  void unmap();

  std::vector<uint8_t> held_;
  const uint8_t* mapping_ = nullptr;
  size_t mappedSize_ = 0;
};

}  // namespace cli
