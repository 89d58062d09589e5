#include "host/cli/picture_ops.h"

#include <algorithm>
#include <cstring>

namespace cli {
namespace {

// The whole-picture steps look at the pixels a block at a time: a block where nothing needs doing
// (all opaque, or every pixel exactly a colour already seen) is passed over by a loop of word
// compares the compiler turns into vector code; only the other blocks go pixel by pixel.
constexpr size_t kBlockPixels = 64;

uint32_t wordAt(const uint8_t* bytes) {
  uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

uint32_t wordOf(Rgba c) {
  const uint8_t bytes[4] = {c.r, c.g, c.b, c.a};
  return wordAt(bytes);
}

bool allOpaque(const uint8_t* pixels, size_t count, uint32_t alphaMask) {
  uint32_t all = ~uint32_t(0);
  for (size_t i = 0; i < count; ++i) all &= wordAt(pixels + 4 * i);
  return (all & alphaMask) == alphaMask;
}

bool allEitherOf(const uint8_t* pixels, size_t count, uint32_t first, uint32_t second) {
  uint32_t other = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t word = wordAt(pixels + 4 * i);
    other |= uint32_t(word != first) & uint32_t(word != second);
  }
  return other == 0;
}

}  // namespace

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

bool isOpaque(const Picture& picture) {
  const uint32_t alphaMask = wordOf({0, 0, 0, 255});
  const size_t count = picture.pixelCount();
  for (size_t start = 0; start < count; start += kBlockPixels) {
    if (!allOpaque(&picture.rgba[4 * start], std::min(kBlockPixels, count - start), alphaMask)) return false;
  }
  return true;
}

FewColours exactColours(const Picture& picture) {
  FewColours found;
  const size_t count = picture.pixelCount();
  for (size_t start = 0; start < count; start += kBlockPixels) {
    const size_t end = std::min(count, start + kBlockPixels);
    if (found.count > 0 && allEitherOf(&picture.rgba[4 * start], end - start, wordOf(found.colours[0]),
                                       wordOf(found.colours[found.count - 1]))) {
      continue;
    }
    for (size_t i = start; i < end; ++i) {
      const Rgba c = picture.pixel(i);
      if (found.count > 0 && c == found.colours[0]) continue;
      if (found.count > 1 && c == found.colours[1]) continue;
      if (found.count == 2) {
        found.count = 3;
        return found;
      }
      found.colours[found.count++] = c;
    }
  }
  return found;
}

}  // namespace cli
