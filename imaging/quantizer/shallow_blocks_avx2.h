// Blocks of 32 pixels for the shallow tally in the AVX2 form: each pixel's cell for the whole
// block at once and, when all 32 share one cell, their sum (red, green, blue, count). A block of
// a photo mostly lies in one cell of a tree this shallow; the others go as two blocks of 16
// (shallow_blocks.h). Four-byte pixels only.
#pragma once

#include "imaging/vector_form.h"

#if defined(LORQ_HAS_AVX2_FORM)

#include <immintrin.h>

#include <cstdint>

#include "imaging/quantizer/shallow_blocks.h"

namespace wide_blocks {

constexpr uint32_t kPixels = 32;

// The cell of each 32-bit lane's colour, as shallow_blocks::cellsOf.
template <uint32_t Depth>
[[gnu::always_inline]] LORQ_AVX2 inline __m256i cellsOf(__m256i eight) {
  const __m256i lowered = _mm256_subs_epu8(eight, _mm256_set1_epi8(1));
  constexpr int mask = (1 << Depth) - 1;
  const __m256i red = _mm256_and_si256(_mm256_srli_epi32(lowered, 8 - Depth), _mm256_set1_epi32(mask));
  const __m256i green = _mm256_and_si256(_mm256_srli_epi32(lowered, 16 - 2 * Depth), _mm256_set1_epi32(mask << Depth));
  const __m256i blue =
      _mm256_and_si256(_mm256_srli_epi32(lowered, 24 - 3 * Depth), _mm256_set1_epi32(mask << (2 * Depth)));
  return _mm256_or_si256(_mm256_or_si256(red, green), blue);
}

// What each pixel adds to its cell, as shallow_blocks::countedPixels.
template <bool OpaqueOnly>
[[gnu::always_inline]] LORQ_AVX2 inline __m256i countedPixels(__m256i eight) {
  __m256i counted = _mm256_or_si256(_mm256_and_si256(eight, _mm256_set1_epi32(0xFFFFFF)), _mm256_set1_epi32(0x1000000));
  if (OpaqueOnly) {
    const __m256i skipped = _mm256_cmpeq_epi32(_mm256_srli_epi32(eight, 24), _mm256_setzero_si256());
    counted = _mm256_andnot_si256(skipped, counted);
  }
  return counted;
}

// The sum of 32 counted pixels (four vectors of eight), in the lanes red, green, blue, count. The
// bytes are summed in 16-bit lanes, where eight of them fit, and widened at the end.
[[gnu::always_inline]] LORQ_AVX2 inline shallow_blocks::U32x4 sumOfThirtyTwo(const __m256i* counted) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i words = zero;  // per 128-bit half, bytes 0 to 3 of two pixel slots
  for (int k = 0; k < 4; ++k) {
    words = _mm256_add_epi16(
        words, _mm256_add_epi16(_mm256_unpacklo_epi8(counted[k], zero), _mm256_unpackhi_epi8(counted[k], zero)));
  }
  __m128i slots = _mm_add_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
  slots = _mm_add_epi16(slots, _mm_unpackhi_epi64(slots, slots));
  return shallow_blocks::U32x4(_mm_cvtepu16_epi32(slots));
}

// Whether all 32 cells are the first.
[[gnu::always_inline]] LORQ_AVX2 inline bool oneCell(const __m256i* cells) {
  const __m256i first = _mm256_broadcastd_epi32(_mm256_castsi256_si128(cells[0]));
  __m256i same = _mm256_cmpeq_epi32(cells[0], first);
  for (int k = 1; k < 4; ++k) same = _mm256_and_si256(same, _mm256_cmpeq_epi32(cells[k], first));
  return _mm256_movemask_epi8(same) == -1;
}

}  // namespace wide_blocks

#endif
