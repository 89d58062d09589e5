// The palette entry nearest to a colour by squared distance over bytes 0 to 2, among the first
// count entries. Entry 0 is always a candidate (also when count is 0) and a later entry wins only
// when strictly nearer, so of equal distances the lowest index wins. The colour is 64-bit because
// error diffusion's working values are never clamped.
#pragma once

#include <cstdint>

inline int32_t nearestPaletteEntry(const uint8_t (*entries)[4], int32_t count, int64_t c0, int64_t c1, int64_t c2) {
  auto distanceTo = [&](int32_t e) {
    const int64_t d0 = entries[e][0] - c0;
    const int64_t d1 = entries[e][1] - c1;
    const int64_t d2 = entries[e][2] - c2;
    return d0 * d0 + d1 * d1 + d2 * d2;
  };
  int32_t best = 0;
  int64_t bestDistance = distanceTo(0);
  for (int32_t e = 1; e < count; ++e) {
    const int64_t distance = distanceTo(e);
    if (distance < bestDistance) {
      best = e;
      bestDistance = distance;
    }
  }
  return best;
}
