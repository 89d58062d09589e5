/*
 * Owns a mapping of a file or a vector of bytes, and releases the mapping exactly once. Moves take
 * the pointer and leave null behind, so the emptied object's destructor unmaps nothing.
 */
#include "host/cli/input_bytes.h"

#include <sys/mman.h>

#include <utility>

#include "host/cli/stop_guard.h"

namespace cli {

std::optional<InputBytes> InputBytes::mapped(int descriptor, size_t size) {
  // mmap refuses a length of 0, so an empty file goes the same way as one that can't be mapped.
  if (size == 0) return std::nullopt;
  // The whole file is read anyway: its pages are put in place at once rather than one fault at a time.
  void* mapping = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, descriptor, 0);
  if (mapping == MAP_FAILED) return std::nullopt;
  // Called before the mapping is handed out, so before a caller reads its pages.
  catchInputsCutShort();
  return InputBytes(static_cast<const uint8_t*>(mapping), size);
}

InputBytes::InputBytes(InputBytes&& other) noexcept
    : held_(std::move(other.held_)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mappedSize_(std::exchange(other.mappedSize_, 0)) {}

InputBytes& InputBytes::operator=(InputBytes&& other) noexcept {
  if (this != &other) {
    // The old mapping goes first; overwriting its pointer would leak it.
    unmap();
    held_ = std::move(other.held_);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mappedSize_ = std::exchange(other.mappedSize_, 0);
  }
  return *this;
}

InputBytes::~InputBytes() { unmap(); }

void InputBytes::unmap() {
  if (mapping_ != nullptr) munmap(const_cast<uint8_t*>(mapping_), mappedSize_);
  mapping_ = nullptr;
  mappedSize_ = 0;
}

std::vector<uint8_t> InputBytes::copy() const {
  const ByteView bytes = view();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace cli
