// A decoded picture as lorq handles it between reading and writing: 8-bit RGBA, rows top to
// bottom with no padding, byte 0 red and byte 3 alpha (the filter's own byte order).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/picture/image.h"

namespace cli {

struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// The bytes of a picture, on pages of their own (platform/pages.h): they come zero-filled, so a
// picture that a decoder fills whole is not cleared first, large ones are backed by large pages
// where the system offers them, and a block the filter loaded into is taken over as it is.
class PixelBytes {
 public:
  PixelBytes() = default;
  // size zero bytes; throws std::bad_alloc when the system refuses them.
  explicit PixelBytes(size_t size);
  // Takes over a block from platform::allocatePages of at least size bytes.
  static PixelBytes adopt(void* pages, size_t size);
  ~PixelBytes();
  PixelBytes(PixelBytes&& other) noexcept;
  PixelBytes& operator=(PixelBytes&& other) noexcept;
  PixelBytes(const PixelBytes&) = delete;
  PixelBytes& operator=(const PixelBytes&) = delete;

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t& operator[](size_t i) { return data_[i]; }
  const uint8_t& operator[](size_t i) const { return data_[i]; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  PixelBytes rgba;  // width * height * 4 bytes

  Picture() = default;
  // Every pixel transparent black.
  Picture(uint32_t w, uint32_t h) : width(w), height(h), rgba(size_t(w) * h * 4) {}
  // Over pixels the filter loaded into pages of platform::allocatePages.
  Picture(uint32_t w, uint32_t h, PixelBytes bytes) : width(w), height(h), rgba(static_cast<PixelBytes&&>(bytes)) {}
  size_t pixelCount() const { return size_t(width) * height; }
  Rgba pixel(size_t i) const { return {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]}; }
  void setPixel(size_t i, Rgba c) {
    rgba[4 * i] = c.r;
    rgba[4 * i + 1] = c.g;
    rgba[4 * i + 2] = c.b;
    rgba[4 * i + 3] = c.a;
  }
};

// The picture as the preparation steps of host/picture take it, and theirs as a picture.
inline picture::ImageView viewOf(const Picture& picture) {
  return {picture.rgba.data(), picture.width, picture.height};
}
Picture pictureOf(const picture::Image& image);

}  // namespace cli
