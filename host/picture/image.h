// The pictures the preparation steps work on: 8-bit RGBA in sRGB, rows top to bottom with no
// padding, byte 0 red and byte 3 alpha. Decoding is not done here: whoever calls the steps (the
// lorq command, or a page with its browser's decoders) hands over pixels already in this form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace picture {

struct Size {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const Size& o) const { return width == o.width && height == o.height; }
  bool operator!=(const Size& o) const { return !(*this == o); }
};

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// Pixels someone else owns.
struct ImageView {
  const uint8_t* rgba = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  size_t pixelCount() const { return size_t(width) * height; }
  const uint8_t* pixel(uint32_t x, uint32_t y) const { return rgba + (size_t(y) * width + x) * 4; }
};

struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes

  Image() = default;
  // Every pixel transparent black.
  Image(uint32_t w, uint32_t h) : width(w), height(h), rgba(size_t(w) * h * 4) {}
  size_t pixelCount() const { return size_t(width) * height; }
  uint8_t* pixel(uint32_t x, uint32_t y) { return rgba.data() + (size_t(y) * width + x) * 4; }
  const uint8_t* pixel(uint32_t x, uint32_t y) const { return rgba.data() + (size_t(y) * width + x) * 4; }
  ImageView view() const { return {rgba.data(), width, height}; }
};

// One gray level per pixel, 0 black to 255 white.
struct GrayImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> level;

  GrayImage() = default;
  GrayImage(uint32_t w, uint32_t h) : width(w), height(h), level(size_t(w) * h) {}
  uint8_t& at(uint32_t x, uint32_t y) { return level[size_t(y) * width + x]; }
  uint8_t at(uint32_t x, uint32_t y) const { return level[size_t(y) * width + x]; }
};

}  // namespace picture
