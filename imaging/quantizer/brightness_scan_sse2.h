// The two-entry dithered scan under the brightness rule, in SSE2 vectors: a pixel's three colour
// values ride in one vector of 16-bit lanes, so that the chain from one pixel to the next is a
// few one-cycle vector steps instead of three table loads and a chain of scalar sums. This is the
// scan's SSE2 form (imaging/vector_form.h); the scalar loop gives the same results.
//
// The colour values sit in lanes 1 to 3 (lane 0 stays 0): the sum of the clamped bytes comes out
// of psadbw in the low 16 bits of a 64-bit lane, and its 64-bit distance to the edge then has
// its sign in the three lanes above, which is the entry mask for lanes 1 to 3 with no shuffle.
#pragma once

#include "imaging/vector_form.h"

#if defined(LORQ_HAS_SSE2_FORM)

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imaging/quantizer/dither_rows.h"

// What the loop needs of the palette and the brightness rule.
struct BrightnessScanSettings {
  int32_t edge;        // by the rule, the first sum that goes the other way
  int32_t difference;  // entry 1's level less entry 0's
  uint32_t flip;       // the exchange of the indices
};

namespace brightness_scan {

// A pixel's bytes in the low lanes of a vector, the fourth byte (alpha, if any) included.
template <int BytesPerPixel>
LORQ_SSE2 inline __m128i pixelBytes(const uint8_t* pixel) {
  uint32_t word;
  if constexpr (BytesPerPixel == 4) {
    std::memcpy(&word, pixel, 4);
  } else {
    word = uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16;  // no byte past the pixel
  }
  return _mm_cvtsi32_si128(int(word));
}

// Lanes 1 to 3 of a vector from three values, lane 0 and the upper half 0.
LORQ_SSE2 inline __m128i inUpperThree(int32_t v0, int32_t v1, int32_t v2) {
  return _mm_set_epi16(0, 0, 0, 0, int16_t(v2), int16_t(v1), int16_t(v0), 0);
}

}  // namespace brightness_scan

// The pixels from x on until one whose colour falls into a mixed cache cell that is still empty
// (the pixel left to the caller) or the end; answers where it stopped. `ahead` is 7/16 of the
// value the pixel before stored, in and out. A pixel's result is exactly the scalar loop's: its
// bytes plus (share + ahead) / 16 rounded toward zero, clamped; the entry from the sum of those
// bytes, or from the cache in a mixed cell (`cachedCell(c0, c1, c2)`, below 0 while empty); the
// value it stores, its bytes less the difference if it took entry 1. Only the three values of a
// pixel are stored meaningfully; the fourth, unused, is set to 0.
template <int BytesPerPixel, bool SecondIsDarker, typename CachedCell>
LORQ_SSE2 ptrdiff_t mapByBrightnessUntilASearch(const BrightnessScanSettings& settings, const CachedCell& cachedCell,
                                      const uint8_t* source, uint8_t* index, const int16_t* shares, int16_t* values,
                                      ptrdiff_t x, ptrdiff_t end, ptrdiff_t dir, int32_t* ahead) {
  using brightness_scan::inUpperThree;
  const __m128i zero = _mm_setzero_si128();
  const __m128i fifteen = _mm_set1_epi16(15);
  const __m128i upperSixBits = _mm_set1_epi8(char(0xFC));
  const int32_t d = settings.difference;
  const __m128i difference = inUpperThree(d, d, d);
  const __m128i difference7 = inUpperThree(7 * d, 7 * d, 7 * d);
  // Entry 1 where the 64-bit distance is negative: sum - edge for a darker entry 1 (sum < edge),
  // edge - 1 - sum for a lighter one (sum >= edge).
  const __m128i edge = _mm_cvtsi32_si128(SecondIsDarker ? settings.edge : settings.edge - 1);
  // A cell spans the sums base .. base + 9 (base = 4 x the sum of the upper six bits); the edge
  // crosses it when base lies within edge - 9 .. edge - 1.
  const uint32_t mixedLowest = uint32_t(settings.edge - 9);
  const uint32_t flip = settings.flip;

  // What the pixel before leaves: 7 x its clamped bytes, and its entry as a mask; its `ahead` is
  // the first less the mask's 7 x difference, kept apart so that only the mask is on the chain.
  __m128i sevenBytes = inUpperThree(ahead[0], ahead[1], ahead[2]);
  __m128i second = zero;
  for (; x != end; x += dir) {
    const int16_t* const share = shares + x * ptrdiff_t(kValuesPerPixel);
    const __m128i above = _mm_slli_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(share)), 16);
    const __m128i pixel = brightness_scan::pixelBytes<BytesPerPixel>(source + x * BytesPerPixel);
    const __m128i bytes = _mm_slli_epi64(_mm_unpacklo_epi8(pixel, zero), 16);  // the fourth byte shifted out
    // 16 x the bytes plus the share (its half unit included) plus ahead, within -5857 .. 9968:
    // rounded down by the shift, and with 15 more rounded up. The bytes plus the sixteenths
    // rounded toward zero are the larger of the bytes and the first, or the second if that is
    // smaller. The saturating additions never saturate; they keep the compiler from grouping
    // the sums otherwise, which would put one more step between the mask and the next pixel.
    const __m128i sixteenths = _mm_add_epi16(_mm_slli_epi16(bytes, 4), above);
    const __m128i aheadOfSecond = _mm_and_si128(second, difference7);
    const __m128i down = _mm_sub_epi16(_mm_adds_epi16(sixteenths, sevenBytes), aheadOfSecond);
    const __m128i up = _mm_sub_epi16(_mm_adds_epi16(_mm_add_epi16(sixteenths, fifteen), sevenBytes), aheadOfSecond);
    const __m128i adjusted = _mm_min_epi16(_mm_srai_epi16(up, 4), _mm_max_epi16(bytes, _mm_srai_epi16(down, 4)));
    // Lane 0 and the upper lanes have nothing in them (15 rounded down is 0): bytes 0, c0, c1,
    // c2 and then 0, twice.
    const __m128i clamped = _mm_packus_epi16(adjusted, adjusted);
    const __m128i sum = _mm_sad_epu8(clamped, zero);
    __m128i entry = SecondIsDarker ? _mm_sub_epi64(sum, edge) : _mm_sub_epi64(edge, sum);
    const uint32_t base = uint32_t(_mm_cvtsi128_si32(_mm_sad_epu8(_mm_and_si128(clamped, upperSixBits), zero)));
    if (base - mixedLowest < 9) {
      const uint32_t c = uint32_t(_mm_cvtsi128_si32(clamped));
      const int32_t cell = cachedCell(c >> 8 & 255, c >> 16 & 255, c >> 24);
      if (cell < 0) break;
      entry = _mm_set1_epi16(int16_t(-cell));
    }
    second = entry;
    const __m128i clampedWords = _mm_unpacklo_epi8(clamped, zero);
    sevenBytes = _mm_sub_epi16(_mm_slli_epi16(clampedWords, 3), clampedWords);
    const __m128i stored = _mm_sub_epi16(clampedWords, _mm_and_si128(second, difference));
    int16_t* const value = values + x * ptrdiff_t(kValuesPerPixel);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(value), _mm_srli_epi64(stored, 16));
    index[x] = uint8_t((uint32_t(_mm_extract_epi16(second, 1)) & 1) ^ flip);
  }
  const __m128i left = _mm_sub_epi16(sevenBytes, _mm_and_si128(second, difference7));
  ahead[0] = int16_t(_mm_extract_epi16(left, 1));
  ahead[1] = int16_t(_mm_extract_epi16(left, 2));
  ahead[2] = int16_t(_mm_extract_epi16(left, 3));
  return x;
}

#endif
