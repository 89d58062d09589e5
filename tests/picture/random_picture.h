// The pictures the preparation steps' tests compare their fast and plain forms on.
#pragma once

#include <cstdint>
#include <random>

#include "host/picture/image.h"

namespace picture_test {

// Random pixels with flat patches, partly transparent when `alpha`.
inline picture::Image randomPicture(uint32_t width, uint32_t height, bool alpha, uint32_t seed) {
  std::mt19937 random(seed);
  picture::Image image(width, height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = image.pixel(x, y);
      const bool flat = ((x / 7) + (y / 5)) % 3 == 0;
      for (int k = 0; k < 3; ++k) p[k] = flat ? uint8_t(40 * k + 60) : uint8_t(random());
      p[3] = !alpha ? 255 : random() % 4 == 0 ? uint8_t(random()) : random() % 3 == 0 ? 0 : 255;
    }
  }
  return image;
}

}  // namespace picture_test
