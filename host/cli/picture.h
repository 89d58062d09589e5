// A decoded picture as lorq handles it between reading and writing: 8-bit RGBA, rows top to
// bottom with no padding, byte 0 red and byte 3 alpha (the filter's own byte order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cli {

struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes

  Picture() = default;
  Picture(uint32_t w, uint32_t h) : width(w), height(h), rgba(size_t(w) * h * 4) {}
  size_t pixelCount() const { return size_t(width) * height; }
  Rgba pixel(size_t i) const { return {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]}; }
  void setPixel(size_t i, Rgba c) {
    rgba[4 * i] = c.r;
    rgba[4 * i + 1] = c.g;
    rgba[4 * i + 2] = c.b;
    rgba[4 * i + 3] = c.a;
  }
};

}  // namespace cli
