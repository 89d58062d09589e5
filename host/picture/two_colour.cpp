#include "host/picture/two_colour.h"

#include <algorithm>
#include <vector>

namespace picture {

void threshold(GrayImage& image, uint8_t level) {
  for (uint8_t& v : image.level) v = v < level ? 0 : 255;
}

void ditherAtkinson(GrayImage& image, int sixteenths) {
  const uint32_t w = image.width;
  // The error carried to the pixels of this row and the two below, two pixels of margin on each
  // side; levels and errors in whole levels, each share rounded toward zero.
  std::vector<int> rows[3];
  for (std::vector<int>& row : rows) row.assign(size_t(w) + 4, 0);
  for (uint32_t y = 0; y < image.height; ++y) {
    std::vector<int>& here = rows[y % 3];
    std::vector<int>& next = rows[(y + 1) % 3];
    std::vector<int>& after = rows[(y + 2) % 3];
    for (uint32_t x = 0; x < w; ++x) {
      const int wanted = int(image.at(x, y)) + here[x + 2];
      const int shown = wanted < 128 ? 0 : 255;
      image.at(x, y) = uint8_t(shown);
      const int share = (wanted - shown) * sixteenths / 16;
      here[x + 3] += share;
      here[x + 4] += share;
      next[x + 1] += share;
      next[x + 2] += share;
      next[x + 3] += share;
      after[x + 2] += share;
    }
    std::fill(here.begin(), here.end(), 0);
  }
}

void ditherOrdered(GrayImage& image) {
  static constexpr uint8_t kBayer8[8][8] = {
      {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
      {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
      {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
  };
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      // White when the level is above the cell's threshold, (2 * index + 1) / 128 of the range:
      // black stays black, white stays white, and level v shows about v / 255 of its cells white.
      const uint32_t index = kBayer8[y % 8][x % 8];
      image.at(x, y) = uint32_t(image.at(x, y)) * 128 > (2 * index + 1) * 255 ? 255 : 0;
    }
  }
}

}  // namespace picture
