/*
 * Shrinks a picture by averaging blocks of pixels while holding only one row of column sums and
 * the reduced result. RowReducer.add gathers rows into the sums, finishBlockRow turns them into
 * one output row whenever a block's height is reached, and take flushes a partial last block and
 * hands the picture over. boxReduced drives the same class over a picture in memory.
 */
#include "host/picture/box_reduction.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace picture {
namespace {

uint32_t blockOf(uint32_t side, uint32_t scaled) {
  if (scaled == 0) return 1;
  // A side of 4000 scaled to 300 gives 4000 / 600 = 6, leaving 667 pixels, still at least 600. The
  // 64-bit product keeps twice a large side from wrapping.
  const uint64_t block = side / (2 * uint64_t(scaled));
  return block < 2 ? 1 : uint32_t(std::min<uint64_t>(block, kLargestBlock));
}

uint32_t dividedUp(uint32_t side, uint32_t factor) { return uint32_t((uint64_t(side) + factor - 1) / factor); }

// Adds the pixels' red, green and blue times their alpha, and their alpha, to the column sums.
void addWeighted(const uint8_t* row, uint32_t* sums, uint32_t count) {
  for (uint32_t x = 0; x < count; ++x, row += 4, sums += 4) {
    const uint32_t alpha = row[3];
    // A row adds at most 255 * 255 = 65025, so even kLargestBlock rows reach 4261413375, which
    // still fits 32 bits.
    sums[0] += row[0] * alpha;
    sums[1] += row[1] * alpha;
    sums[2] += row[2] * alpha;
    sums[3] += alpha;
  }
}

#if defined(__SSE2__)
// The same, four pixels at a time: each product of two bytes fits 16 bits.
void addWeightedRow(const uint8_t* row, uint32_t* sums, uint32_t width) {
  const __m128i zero = _mm_setzero_si128();
  // Arguments run from the highest lane down, so the zeros fall on lanes 3 and 7, the two alphas.
  const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  const __m128i alphaLaneOne = _mm_set_epi16(1, 0, 0, 0, 1, 0, 0, 0);
  uint32_t x = 0;
  for (; x + 4 <= width; x += 4, row += 16, sums += 16) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    const __m128i halves[2] = {_mm_unpacklo_epi8(pixels, zero), _mm_unpackhi_epi8(pixels, zero)};
    for (int h = 0; h < 2; ++h) {
      // Each pixel's alpha in its three colour lanes and 1 in its alpha lane.
      const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(halves[h], 0xFF), 0xFF);
      const __m128i weights = _mm_or_si128(_mm_and_si128(alpha, colourLanes), alphaLaneOne);
      const __m128i weighted = _mm_mullo_epi16(halves[h], weights);
      __m128i* sum = reinterpret_cast<__m128i*>(sums + 8 * h);
      // Interleaving with zero widens the products as unsigned; a sign extension would turn those
      // above 32767 negative.
      _mm_storeu_si128(sum, _mm_add_epi32(_mm_loadu_si128(sum), _mm_unpacklo_epi16(weighted, zero)));
      _mm_storeu_si128(sum + 1, _mm_add_epi32(_mm_loadu_si128(sum + 1), _mm_unpackhi_epi16(weighted, zero)));
    }
  }
  // The zero to three pixels left over; row and sums have already moved past the others.
  addWeighted(row, sums, width - x);
}
#else
void addWeightedRow(const uint8_t* row, uint32_t* sums, uint32_t width) { addWeighted(row, sums, width); }
#endif

}  // namespace

Size boxBlock(Size source, Size scaled) {
  if (scaled.width > source.width || scaled.height > source.height) return {1, 1};
  return {blockOf(source.width, scaled.width), blockOf(source.height, scaled.height)};
}

Size boxReducedSize(Size source, Size block) {
  return {dividedUp(source.width, block.width), dividedUp(source.height, block.height)};
}

double coverOf(uint32_t side, uint32_t block, uint32_t reducedSide) {
  return double(side) / (double(block) * double(reducedSide));
}

Image boxReduced(ImageView source, Size block) {
  RowReducer reducer({source.width, source.height}, block);
  for (uint32_t y = 0; y < source.height; ++y) reducer.add(source.pixel(0, y));
  return reducer.take();
}

RowReducer::RowReducer(Size source, Size block) : source_(source), block_(block), sums_(size_t(source.width) * 4) {
  const Size size = boxReducedSize(source, block);
  reduced_ = Image(size.width, size.height);
}

void RowReducer::add(const uint8_t* row) {
  addWeightedRow(row, sums_.data(), source_.width);
  // With 10 rows and a block height of 4, this finishes after rows 4 and 8; take finishes the last
  // two.
  if (++rowsInBlock_ == block_.height) finishBlockRow();
}

// One row of the reduced picture from the column sums of the block's rows: each colour the
// alpha-weighted mean, alpha the plain mean, both rounded to nearest.
void RowReducer::finishBlockRow() {
  uint8_t* out = reduced_.pixel(0, blockRow_);
  for (uint32_t first = 0; first < source_.width; first += block_.width, out += 4) {
    const uint32_t last = std::min(first + block_.width, source_.width);
    // Wider than the column sums, since adding up a block's columns can exceed 32 bits.
    uint64_t red = 0, green = 0, blue = 0, alpha = 0;
    for (const uint32_t* s = &sums_[size_t(first) * 4]; s != &sums_[size_t(last) * 4]; s += 4) {
      red += s[0];
      green += s[1];
      blue += s[2];
      alpha += s[3];
    }
    const uint64_t pixels = uint64_t(last - first) * rowsInBlock_;
    // A fully transparent block keeps the zero colour it was created with, and the division by
    // zero is avoided. Red 200 at alpha 255 beside a transparent pixel stays 200, with alpha (255
    // + 1) / 2 = 128.
    if (alpha != 0) {
      out[0] = uint8_t((red + alpha / 2) / alpha);
      out[1] = uint8_t((green + alpha / 2) / alpha);
      out[2] = uint8_t((blue + alpha / 2) / alpha);
    }
    out[3] = uint8_t((alpha + pixels / 2) / pixels);
  }
  // The next block must start from zero, as add only accumulates.
  std::fill(sums_.begin(), sums_.end(), 0u);
  rowsInBlock_ = 0;
  ++blockRow_;
}

Image RowReducer::take() {
  // Skipped when the last block was complete: another row would divide by zero pixels and write
  // past the picture. The result is moved out, so take is for one call.
  if (rowsInBlock_ != 0) finishBlockRow();
  return std::move(reduced_);
}

}  // namespace picture
