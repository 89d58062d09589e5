#include "host/cli/picture_ops.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace cli {
namespace {

// Two colours whose bytes all differ by at most this much are the same colour for the dithering
// choice: enough for encoder noise such as (1, 1, 1) beside (0, 0, 0), far below a real change.
constexpr int kSameColourTolerance = 8;

// The whole-picture steps look at the pixels a block at a time: a block where nothing needs doing
// (all opaque, or every pixel exactly a colour already seen) is passed over by a loop of word
// compares the compiler turns into vector code; only the other blocks go pixel by pixel.
constexpr size_t kBlockPixels = 64;

bool sameColour(Rgba a, Rgba b) {
  return std::abs(a.r - b.r) <= kSameColourTolerance && std::abs(a.g - b.g) <= kSameColourTolerance &&
         std::abs(a.b - b.b) <= kSameColourTolerance && std::abs(a.a - b.a) <= kSameColourTolerance;
}

uint8_t overWhite(uint8_t value, uint8_t alpha) { return uint8_t((value * alpha + 255 * (255 - alpha) + 127) / 255); }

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

// Up to two colours seen so far, each standing for the colours within the tolerance of it.
class ColourTally {
 public:
  // Answers false once a third colour turns up.
  bool add(Rgba c) {
    for (int k = 0; k < count_; ++k) {
      if (sameColour(c, seen_[k])) return true;
    }
    if (count_ == 2) return false;
    seen_[count_++] = c;
    return true;
  }
  bool empty() const { return count_ == 0; }
  uint32_t firstWord() const { return wordOf(seen_[0]); }
  uint32_t lastWord() const { return wordOf(seen_[count_ - 1]); }

 private:
  Rgba seen_[2] = {};
  int count_ = 0;
};

}  // namespace

void compositeOverWhite(Picture& picture) {
  const uint32_t alphaMask = wordOf({0, 0, 0, 255});
  const size_t count = picture.pixelCount();
  for (size_t start = 0; start < count; start += kBlockPixels) {
    const size_t end = std::min(count, start + kBlockPixels);
    // Over white an opaque pixel keeps its colour.
    if (allOpaque(&picture.rgba[4 * start], end - start, alphaMask)) continue;
    for (size_t i = start; i < end; ++i) {
      const Rgba c = picture.pixel(i);
      picture.setPixel(i, {overWhite(c.r, c.a), overWhite(c.g, c.a), overWhite(c.b, c.a), 255});
    }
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
  ColourTally tally;
  const size_t count = picture.pixelCount();
  for (size_t start = 0; start < count; start += kBlockPixels) {
    const size_t end = std::min(count, start + kBlockPixels);
    // A pixel exactly a colour already seen adds nothing to the tally.
    if (!tally.empty() && allEitherOf(&picture.rgba[4 * start], end - start, tally.firstWord(), tally.lastWord())) {
      continue;
    }
    for (size_t i = start; i < end; ++i) {
      if (!tally.add(picture.pixel(i))) return true;
    }
  }
  return false;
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
