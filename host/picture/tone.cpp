/*
 * Builds a 256-entry table from a histogram, then applies it to pixels or to the histogram itself,
 * so counts can follow the picture without a recount.
 */
#include "host/picture/tone.h"

#include <cmath>

namespace picture {

ToneMap identityTone() {
  ToneMap map;
  for (int v = 0; v < 256; ++v) map[v] = uint8_t(v);
  return map;
}

ToneMap stretchedTone(const Histogram& histogram, double clip) {
  uint64_t total = 0;
  for (uint64_t count : histogram) total += count;
  const uint64_t cut = uint64_t(std::floor(double(total) * clip));
  // The lowest level with more than `cut` pixels at or below it, and the highest likewise.
  int low = 0, high = 255;
  uint64_t seen = 0;
  for (low = 0; low < 255; ++low) {
    seen += histogram[low];
    if (seen > cut) break;
  }
  seen = 0;
  for (high = 255; high > 0; --high) {
    seen += histogram[high];
    if (seen > cut) break;
  }
  // An empty histogram ends with low 255 and high 0, a single level with both equal; past here the
  // divisor is positive.
  if (high <= low) return identityTone();
  ToneMap map;
  for (int v = 0; v < 256; ++v) {
    // Rounded to nearest: with low 50 and high 200, level 125 gives 38400 / 300 = 128.
    const int stretched = ((v - low) * 255 * 2 + (high - low)) / (2 * (high - low));
    map[v] = uint8_t(v <= low ? 0 : v >= high ? 255 : stretched);
  }
  return map;
}

Histogram mappedHistogram(const Histogram& histogram, const ToneMap& map) {
  Histogram mapped{};
  // Levels merged by the map add their counts, keeping the total.
  for (int v = 0; v < 256; ++v) mapped[map[v]] += histogram[v];
  return mapped;
}

void applyTone(GrayImage& image, const ToneMap& map) {
  for (uint8_t& level : image.level) level = map[level];
}

}  // namespace picture
