// Blocks of 16 pixels for the shallow tally, worked in 16-byte vectors, the tally's SSE2 form
// (imaging/vector_form.h): each pixel's cell for the whole block at once, the pixels spread to
// the sums they add (red, green, blue, count), and the sum of a block whose pixels share one cell.
//
// A byte's code at depth d is how many of the tree's split points it exceeds (128; then 64 and 192;
// then the odd multiples of 32), which is (byte - 1, 0 for 0) >> (8 - d).
#pragma once

#include "imaging/vector_form.h"

#if defined(LORQ_HAS_SSE2_FORM)

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace shallow_blocks {

typedef uint8_t U8x16 __attribute__((vector_size(16)));
typedef uint16_t U16x8 __attribute__((vector_size(16)));
typedef uint32_t U32x4 __attribute__((vector_size(16)));
typedef uint64_t U64x2 __attribute__((vector_size(16)));

constexpr uint32_t kPixels = 16;

// Four pixels, one in each 32-bit lane with bytes 0 to 2 its colour. Three-byte pixels are read
// eight bytes at a time, two bytes past the fourth pixel: the caller leaves that much room.
template <int BytesPerPixel>
LORQ_SSE2 inline U32x4 loadFour(const uint8_t* p) {
  if constexpr (BytesPerPixel == 4) {
    U32x4 four;
    std::memcpy(&four, p, sizeof four);
    return four;
  } else {
    uint64_t low, high;
    std::memcpy(&low, p, sizeof low);
    std::memcpy(&high, p + 6, sizeof high);
    const U64x2 pairs = {low, high};
    return (U32x4)((pairs & 0xFFFFFFu) | ((pairs << 8) & 0xFFFFFF00000000u));
  }
}

// The cell of each lane's colour: code of byte 0 | code of byte 1 << depth | code of byte 2 << 2 depth.
template <uint32_t Depth>
LORQ_SSE2 inline U32x4 cellsOf(U32x4 four) {
  const U32x4 lowered = (U32x4)_mm_subs_epu8(__m128i(four), _mm_set1_epi8(1));
  constexpr uint32_t mask = (1u << Depth) - 1;
  return ((lowered >> (8 - Depth)) & mask) | ((lowered >> (16 - 2 * Depth)) & (mask << Depth)) |
         ((lowered >> (24 - 3 * Depth)) & (mask << (2 * Depth)));
}

// What each pixel adds to its cell: its three colour bytes and 1 in byte 3 (0 for a pixel the
// opaque-only run skips).
template <bool OpaqueOnly>
LORQ_SSE2 inline U32x4 countedPixels(U32x4 four) {
  U32x4 counted = (four & 0xFFFFFFu) | 0x1000000u;
  if (OpaqueOnly) counted &= (U32x4)((four >> 24) != 0);
  return counted;
}

// The four counted pixels as four sums of 32-bit lanes each.
LORQ_SSE2 inline void spread(U32x4 counted, U32x4* out) {
  const U8x16 zero = {};
  const U16x8 zero16 = {};
  const U8x16 bytes = (U8x16)counted;
  const U16x8 low = (U16x8)__builtin_shufflevector(bytes, zero, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  const U16x8 high =
      (U16x8)__builtin_shufflevector(bytes, zero, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  out[0] = (U32x4)__builtin_shufflevector(low, zero16, 0, 8, 1, 9, 2, 10, 3, 11);
  out[1] = (U32x4)__builtin_shufflevector(low, zero16, 4, 12, 5, 13, 6, 14, 7, 15);
  out[2] = (U32x4)__builtin_shufflevector(high, zero16, 0, 8, 1, 9, 2, 10, 3, 11);
  out[3] = (U32x4)__builtin_shufflevector(high, zero16, 4, 12, 5, 13, 6, 14, 7, 15);
}

// The sum of sixteen counted pixels (four vectors of four). The bytes are summed in 16-bit lanes
// first, where sixteen of them fit, so that only the last step widens.
LORQ_SSE2 inline U32x4 sumOfSixteen(const U32x4* counted) {
  U16x8 even = {}, odd = {};  // bytes 0 and 2 of each pixel; bytes 1 and 3
  for (int k = 0; k < 4; ++k) {
    even += (U16x8)counted[k] & 0xFF;
    odd += (U16x8)counted[k] >> 8;
  }
  const U16x8 pixels = __builtin_shufflevector(even, odd, 0, 8, 1, 9, 2, 10, 3, 11) +
                       __builtin_shufflevector(even, odd, 4, 12, 5, 13, 6, 14, 7, 15);
  const U16x8 zero = {};
  return (U32x4)__builtin_shufflevector(pixels, zero, 0, 8, 1, 9, 2, 10, 3, 11) +
         (U32x4)__builtin_shufflevector(pixels, zero, 4, 12, 5, 13, 6, 14, 7, 15);
}

// The cells of sixteen pixels (each below 2^15) in 16-bit lanes, in pixel order.
struct SixteenCells {
  __m128i low, high;  // pixels 0 to 7, 8 to 15
};
LORQ_SSE2 inline SixteenCells packCells(const U32x4* cells) {
  return {_mm_packs_epi32(__m128i(cells[0]), __m128i(cells[1])), _mm_packs_epi32(__m128i(cells[2]), __m128i(cells[3]))};
}

// Each of the sixteen cells compared with the first: 16-bit lanes of all ones where equal.
struct FirstCell {
  __m128i low, high;
  LORQ_SSE2 bool everywhere() const { return _mm_movemask_epi8(_mm_and_si128(low, high)) == 0xFFFF; }
};
LORQ_SSE2 inline FirstCell sameAsFirst(SixteenCells cells) {
  const __m128i first = _mm_shuffle_epi32(_mm_shufflelo_epi16(cells.low, 0), 0);
  return {_mm_cmpeq_epi16(cells.low, first), _mm_cmpeq_epi16(cells.high, first)};
}

// The largest cell other than the first, when every cell is one of the two; otherwise -1.
LORQ_SSE2 inline int32_t onlyOtherCell(SixteenCells cells, FirstCell first) {
  // The lanes of the first cell become -1, below every cell.
  const __m128i low = _mm_or_si128(cells.low, first.low), high = _mm_or_si128(cells.high, first.high);
  __m128i largest = _mm_max_epi16(low, high);
  largest = _mm_max_epi16(largest, _mm_shuffle_epi32(largest, 0x4E));
  largest = _mm_max_epi16(largest, _mm_shuffle_epi32(largest, 0xB1));
  largest = _mm_max_epi16(largest, _mm_shufflelo_epi16(largest, 0xB1));
  largest = _mm_shuffle_epi32(_mm_shufflelo_epi16(largest, 0), 0);
  const __m128i coveredLow = _mm_or_si128(_mm_cmpeq_epi16(low, largest), first.low);
  const __m128i coveredHigh = _mm_or_si128(_mm_cmpeq_epi16(high, largest), first.high);
  if (_mm_movemask_epi8(_mm_and_si128(coveredLow, coveredHigh)) != 0xFFFF) return -1;
  return int16_t(_mm_cvtsi128_si32(largest));
}

// The sixteen cells (each below 256) as bytes.
LORQ_SSE2 inline void storeCellBytes(SixteenCells cells, uint8_t* out) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(cells.low, cells.high));
}

}  // namespace shallow_blocks

#endif
