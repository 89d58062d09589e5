/*
 * Manages the pages behind a picture's pixels, with one PixelBytes owning each block and moves
 * passing it on. pictureOf copies an Image into pages of its own.
 */
#include "host/cli/picture.h"

#include <cstring>
#include <new>

#include "platform/pages.h"

namespace cli {

PixelBytes::PixelBytes(size_t size) : size_(size) {
  if (size == 0) return;
  data_ = static_cast<uint8_t*>(platform::allocatePages(size));
  if (data_ == nullptr) throw std::bad_alloc();
}

PixelBytes PixelBytes::adopt(void* pages, size_t size) {
  PixelBytes bytes;
  bytes.data_ = static_cast<uint8_t*>(pages);
  bytes.size_ = size;
  return bytes;
}

PixelBytes::~PixelBytes() { platform::releasePages(data_); }

// The source is left empty, so its destructor does not release the pages handed over.
PixelBytes::PixelBytes(PixelBytes&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

PixelBytes& PixelBytes::operator=(PixelBytes&& other) noexcept {
  // A self-move would otherwise release the pixels and end up empty.
  if (this != &other) {
    platform::releasePages(data_);
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

Picture pictureOf(const picture::Image& image) {
  Picture picture(image.width, image.height);
  // image.rgba must not exceed width * height * 4 bytes, the room just allocated.
  if (!image.rgba.empty()) std::memcpy(picture.rgba.data(), image.rgba.data(), image.rgba.size());
  return picture;
}

}  // namespace cli
