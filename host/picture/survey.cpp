#include "host/picture/survey.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/picture/background.h"
#include "host/picture/luma.h"

namespace picture {
namespace {

constexpr uint64_t kLookBudget = uint64_t(1) << 20;

class LevelReader {
 public:
  LevelReader(ImageView source, Rgb background) : source_(source), background_(background) {}
  uint8_t at(uint32_t x, uint32_t y) const {
    const uint8_t* p = source_.pixel(x, y);
    const uint8_t a = p[3];
    if (a == 255) return lumaOf(p[0], p[1], p[2]);
    return lumaOf(over(p[0], a, background_.r), over(p[1], a, background_.g), over(p[2], a, background_.b));
  }

 private:
  ImageView source_;
  Rgb background_;
};

// The pixels looked at along one side: every one, or every step-th from the middle of the first step.
struct Grid {
  uint32_t step;
  uint32_t first;
};

Grid gridFor(ImageView source) {
  const uint64_t count = source.pixelCount();
  if (count <= kLookBudget) return {1, 0};
  const uint32_t step = uint32_t(std::ceil(std::sqrt(double(count) / double(kLookBudget))));
  return {step, step / 2};
}

}  // namespace

Survey surveyPicture(ImageView source, Rgb background) {
  Survey survey;
  if (source.width == 0 || source.height == 0) return survey;
  const LevelReader reader(source, background);
  const Grid grid = gridFor(source);
  const uint32_t lastX = source.width - 1, lastY = source.height - 1;
  for (uint32_t y = grid.first; y < source.height; y += grid.step) {
    const uint32_t y0 = y == 0 ? 0 : y - 1, y1 = std::min(y + 1, lastY);
    for (uint32_t x = grid.first; x < source.width; x += grid.step) {
      const uint32_t x0 = x == 0 ? 0 : x - 1, x1 = std::min(x + 1, lastX);
      const uint8_t level = reader.at(x, y);
      uint8_t low = level, high = level;
      for (uint32_t ny = y0; ny <= y1; ++ny) {
        for (uint32_t nx = x0; nx <= x1; ++nx) {
          const uint8_t v = reader.at(nx, ny);
          low = std::min(low, v);
          high = std::max(high, v);
        }
      }
      ++survey.levels[level];
      ++survey.looked;
      if (high - low <= kFlatSpan) {
        ++survey.flatLevels[level];
        ++survey.flat;
      }
    }
  }
  return survey;
}

OtsuSplit otsuSplit(const Histogram& histogram) {
  double total = 0, sum = 0;
  for (int v = 0; v < 256; ++v) {
    total += double(histogram[v]);
    sum += double(v) * double(histogram[v]);
  }
  OtsuSplit split;
  double darkCount = 0, darkSum = 0, best = -1;
  for (int v = 0; v < 255; ++v) {
    darkCount += double(histogram[v]);
    darkSum += double(v) * double(histogram[v]);
    const double lightCount = total - darkCount;
    if (darkCount == 0 || lightCount == 0) continue;
    const double dark = darkSum / darkCount, light = (sum - darkSum) / lightCount;
    const double between = darkCount * lightCount * (dark - light) * (dark - light);
    if (between > best) {
      best = between;
      split = {true, v + 1, dark, light};
    }
  }
  return split;
}

uint8_t otsuLevel(const Histogram& histogram) {
  const OtsuSplit split = otsuSplit(histogram);
  return split.found ? uint8_t(std::ceil((split.darkMean + split.lightMean) / 2)) : 128;
}

}  // namespace picture
