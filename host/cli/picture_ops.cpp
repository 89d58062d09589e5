#include "host/cli/picture_ops.h"

#include <cstdlib>

namespace cli {
namespace {

// Two colours whose bytes all differ by at most this much are the same colour for the dithering
// choice: enough for encoder noise such as (1, 1, 1) beside (0, 0, 0), far below a real change.
constexpr int kSameColourTolerance = 8;

bool sameColour(Rgba a, Rgba b) {
  return std::abs(a.r - b.r) <= kSameColourTolerance && std::abs(a.g - b.g) <= kSameColourTolerance &&
         std::abs(a.b - b.b) <= kSameColourTolerance && std::abs(a.a - b.a) <= kSameColourTolerance;
}

uint8_t overWhite(uint8_t value, uint8_t alpha) { return uint8_t((value * alpha + 255 * (255 - alpha) + 127) / 255); }

}  // namespace

void compositeOverWhite(Picture& picture) {
  for (size_t i = 0; i < picture.pixelCount(); ++i) {
    const Rgba c = picture.pixel(i);
    picture.setPixel(i, {overWhite(c.r, c.a), overWhite(c.g, c.a), overWhite(c.b, c.a), 255});
  }
}

void swapColours(Picture& picture, Rgba ink, Rgba paper) {
  for (size_t i = 0; i < picture.pixelCount(); ++i) {
    const Rgba c = picture.pixel(i);
    if (c == ink) {
      picture.setPixel(i, paper);
    } else if (c == paper) {
      picture.setPixel(i, ink);
    }
  }
}

void negate(Picture& picture) {
  for (size_t i = 0; i < picture.pixelCount(); ++i) {
    const Rgba c = picture.pixel(i);
    picture.setPixel(i, {uint8_t(255 - c.r), uint8_t(255 - c.g), uint8_t(255 - c.b), c.a});
  }
}

bool hasMoreThanTwoColours(const Picture& picture) {
  Rgba seen[2];
  int count = 0;
  for (size_t i = 0; i < picture.pixelCount(); ++i) {
    const Rgba c = picture.pixel(i);
    bool known = false;
    for (int k = 0; k < count && !known; ++k) known = sameColour(c, seen[k]);
    if (known) continue;
    if (count == 2) return true;
    seen[count++] = c;
  }
  return false;
}

Picture enlargeNearest(const Picture& picture, uint32_t factor) {
  Picture out(picture.width * factor, picture.height * factor);
  for (uint32_t y = 0; y < out.height; ++y) {
    for (uint32_t x = 0; x < out.width; ++x) {
      out.setPixel(size_t(y) * out.width + x, picture.pixel(size_t(y / factor) * picture.width + x / factor));
    }
  }
  return out;
}

}  // namespace cli
