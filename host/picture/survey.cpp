#include "host/picture/survey.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/picture/background.h"
#include "host/picture/luma.h"

namespace picture {
namespace {

constexpr uint64_t kLookBudget = uint64_t(1) << 20;

uint8_t levelOver(const uint8_t* p, Rgb background) {
  const uint8_t a = p[3];
  if (a == 255) return lumaOf(p[0], p[1], p[2]);
  return lumaOf(over(p[0], a, background.r), over(p[1], a, background.g), over(p[2], a, background.b));
}

#if defined(__SSE2__)
// The gray levels of four opaque pixels: the weights summed in 32 bits, then shifted as lumaOf does.
__m128i fourLevels(__m128i pixels) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i weights = _mm_set_epi16(0, 29, 150, 77, 0, 29, 150, 77);
  __m128i halves[2];
  for (int h = 0; h < 2; ++h) {
    const __m128i wide = h == 0 ? _mm_unpacklo_epi8(pixels, zero) : _mm_unpackhi_epi8(pixels, zero);
    const __m128i pairs = _mm_madd_epi16(wide, weights);  // red and green, blue, for two pixels
    const __m128i sums = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, _MM_SHUFFLE(2, 3, 0, 1)));
    halves[h] = _mm_shuffle_epi32(sums, _MM_SHUFFLE(3, 1, 2, 0));  // the two sums in lanes 0 and 1
  }
  const __m128i levels = _mm_srli_epi32(_mm_unpacklo_epi64(halves[0], halves[1]), 8);
  return _mm_packus_epi16(_mm_packs_epi32(levels, zero), zero);
}
#endif

// The gray level of every pixel of a row over the background.
void levelsOf(const uint8_t* row, uint32_t width, Rgb background, uint8_t* levels) {
  uint32_t x = 0;
#if defined(__SSE2__)
  const __m128i opaque = _mm_set1_epi8(char(0xFF));
  for (; x + 4 <= width; x += 4) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + size_t(x) * 4));
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(pixels, opaque)) & 0x8888) != 0x8888) {
      for (uint32_t k = x; k < x + 4; ++k) levels[k] = levelOver(row + size_t(k) * 4, background);
      continue;
    }
    const int four = _mm_cvtsi128_si32(fourLevels(pixels));
    std::memcpy(levels + x, &four, 4);
  }
#endif
  for (; x < width; ++x) levels[x] = levelOver(row + size_t(x) * 4, background);
}

// low and high: column by column, the least and the most of three rows of levels.
void spansOf(const uint8_t* const rows[3], uint32_t width, uint8_t* low, uint8_t* high) {
  uint32_t x = 0;
#if defined(__SSE2__)
  for (; x + 16 <= width; x += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[0] + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[1] + x));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2] + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(low + x), _mm_min_epu8(_mm_min_epu8(a, b), c));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(high + x), _mm_max_epu8(_mm_max_epu8(a, b), c));
  }
#endif
  for (; x < width; ++x) {
    low[x] = std::min({rows[0][x], rows[1][x], rows[2][x]});
    high[x] = std::max({rows[0][x], rows[1][x], rows[2][x]});
  }
}

// The pixels looked at along one side: every one, or every step-th from the middle of the first step.
struct Grid {
  uint32_t step;
  uint32_t first;
};

Grid gridFor(Size size) {
  const uint64_t count = uint64_t(size.width) * size.height;
  if (count <= kLookBudget) return {1, 0};
  const uint32_t step = uint32_t(std::ceil(std::sqrt(double(count) / double(kLookBudget))));
  return {step, step / 2};
}

}  // namespace

SurveyRows::SurveyRows(Size size, Rgb background) : size_(size), background_(background) {
  const Grid grid = gridFor(size);
  step_ = grid.step;
  first_ = grid.first;
  for (auto& levels : levels_) levels.assign(size.width, 0);
  low_.assign(size.width, 0);
  high_.assign(size.width, 0);
}

// Whether row y is looked at or is the neighbour of one that is.
bool SurveyRows::looksAtRow(uint32_t y) const {
  if (step_ == 1) return true;
  const uint32_t phase = (y + step_ - first_ % step_) % step_;
  return phase == 0 || phase == 1 || phase == step_ - 1;
}

bool SurveyRows::looksAlong(uint32_t y) const { return y >= first_ && (y - first_) % step_ == 0; }

void SurveyRows::add(const uint8_t* row) {
  const uint32_t y = next_++;
  if (y >= size_.height) return;
  if (looksAtRow(y)) levelsOf(row, size_.width, background_, levels_[y % 3].data());
  // A looked-at row is taken once the row below it came, or at the last row.
  if (y > 0 && looksAlong(y - 1)) lookAlong(y - 1);
  if (y + 1 == size_.height && looksAlong(y)) lookAlong(y);
}

// The looked-at pixels of row y, each with its neighbours (the edge rows and columns repeated).
void SurveyRows::lookAlong(uint32_t y) {
  const uint32_t lastX = size_.width - 1;
  const uint8_t* const rows[3] = {levels_[(y == 0 ? 0 : y - 1) % 3].data(), levels_[y % 3].data(),
                                  levels_[std::min(y + 1, size_.height - 1) % 3].data()};
  spansOf(rows, size_.width, low_.data(), high_.data());
  for (uint32_t x = first_; x < size_.width; x += step_) {
    const uint32_t x0 = x == 0 ? 0 : x - 1, x1 = std::min(x + 1, lastX);
    const uint8_t level = rows[1][x];
    const uint8_t low = std::min({low_[x0], low_[x], low_[x1]});
    const uint8_t high = std::max({high_[x0], high_[x], high_[x1]});
    ++survey_.levels[level];
    ++survey_.looked;
    if (high - low <= kFlatSpan) {
      ++survey_.flatLevels[level];
      ++survey_.flat;
    }
  }
}

Survey surveyPicture(ImageView source, Rgb background) {
  if (source.width == 0 || source.height == 0) return Survey();
  SurveyRows rows({source.width, source.height}, background);
  for (uint32_t y = 0; y < source.height; ++y) rows.add(source.pixel(0, y));
  return rows.survey();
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
