// The two-entry dithered scan under the brightness rule, in SSE2 vectors: a pixel's three colour
// values ride in one half of a vector of 16-bit lanes, so that the chain from one pixel to the
// next is a few one-cycle vector steps instead of three table loads and a chain of scalar sums.
// This is the scan's SSE2 form (imaging/vector_form.h); the scalar loop gives the same results.
//
// A pixel's values sit in lanes 1 to 3 of a 64-bit half (lane 0 stays 0): the sum of its clamped
// bytes comes out of psadbw in the low 16 bits of that half, and the half's 64-bit distance to
// the edge then has its sign in the three lanes above, which is the entry mask for lanes 1 to 3
// with no shuffle. The two halves are worked alike, so that one vector can carry two pixels of
// two chains that do not wait on each other (brightness_chains_sse2.h); this file has what both
// need, and the loop of a single chain.
#pragma once

#include "imaging/vector_form.h"

#if defined(LORQ_HAS_SSE2_FORM)

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imaging/quantizer/dither_rows.h"
#include "imaging/quantizer/mixed_cells.h"

// What the loops need of the palette and the brightness rule.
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

// Lanes 1 to 3 of each half given (lane 0 of each 0), for the halves that carry a chain.
LORQ_SSE2 inline __m128i inUpperThree(int32_t v, bool bothHalves) {
  const int16_t w = int16_t(v), h = bothHalves ? w : int16_t(0);
  return _mm_set_epi16(h, h, h, 0, w, w, w, 0);
}

// The stored values of a pixel (four 16-bit values, the fourth 0) as a chain's state: 7 x them in
// lanes 1 to 3 of the low half.
LORQ_SSE2 inline __m128i sevenTimes(const int16_t* stored) {
  const __m128i words = _mm_slli_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(stored)), 16);
  return _mm_sub_epi16(_mm_slli_epi16(words, 3), words);
}

// The constants of the loops, for one chain (the low half) or two (both halves).
struct Constants {
  __m128i zero, fifteen, eight, upperSixBits, halves, difference, difference7, edge, mixedLowest;
  LORQ_SSE2 Constants(const BrightnessScanSettings& s, bool bothHalves, bool secondIsDarker)
      : zero(_mm_setzero_si128()),
        fifteen(_mm_set1_epi16(15)),
        eight(_mm_set1_epi16(8)),
        upperSixBits(_mm_set1_epi8(char(0xFC))),
        // packus leaves bytes 0 to 7 twice; a chain's bytes are 0 to 3 (low half) and 12 to 15
        halves(_mm_set_epi32(-1, 0, 0, -1)),
        difference(inUpperThree(s.difference, bothHalves)),
        difference7(inUpperThree(7 * s.difference, bothHalves)),
        // Entry 1 where the 64-bit distance is negative: sum - edge for a darker entry 1 (sum <
        // edge), edge - 1 - sum for a lighter one (sum >= edge).
        edge(_mm_set1_epi64x(secondIsDarker ? s.edge : s.edge - 1)),
        // A cell spans the sums base .. base + 9; the edge crosses it when base lies within
        // edge - 9 .. edge - 1 (MixedCells::isMixed), in lanes 0 and 4 where psadbw leaves it.
        mixedLowest(_mm_set_epi16(0, 0, 0, int16_t(s.edge - 9), 0, 0, 0, int16_t(s.edge - 9))) {}
};

// One step of a chain, or of two side by side: from the bytes (lanes 1 to 3 of a half, as 16-bit
// values), the share of the row above and what the pixel before left (7 x its clamped bytes and
// its entry as a mask), the clamped bytes of the pixel and the entry the brightness rule gives.
struct Step {
  __m128i clamped;  // bytes 1 to 3 of each half's 32 bits and again above (packus); see halves
  __m128i sums;     // per half: the sum of the clamped bytes
  __m128i entry;    // per half: all ones in lanes 1 to 3 for entry 1
};

template <bool SecondIsDarker>
LORQ_SSE2 inline Step step(const Constants& k, __m128i bytes, __m128i above, __m128i sevenBytes, __m128i second) {
  // The share (its half unit included) plus ahead, in sixteenths, within -5857 .. 5873; rounded
  // toward zero by adding 15 below 0 before the shift, and added to the bytes.
  const __m128i sixteenths = _mm_sub_epi16(_mm_add_epi16(above, sevenBytes), _mm_and_si128(second, k.difference7));
  const __m128i towardZero = _mm_add_epi16(sixteenths, _mm_and_si128(_mm_srai_epi16(sixteenths, 15), k.fifteen));
  const __m128i adjusted = _mm_add_epi16(bytes, _mm_srai_epi16(towardZero, 4));
  Step s;
  s.clamped = _mm_packus_epi16(adjusted, adjusted);
  s.sums = _mm_sad_epu8(_mm_and_si128(s.clamped, k.halves), k.zero);
  s.entry = SecondIsDarker ? _mm_sub_epi64(s.sums, k.edge) : _mm_sub_epi64(k.edge, s.sums);
  return s;
}

// Per half, 4 x the sum of the upper six bits of the clamped bytes (in lanes 0 and 4), and which
// halves fall into a mixed cell: bits 0 (low half) and 8 (high half).
LORQ_SSE2 inline __m128i basesOf(const Constants& k, __m128i clamped) {
  return _mm_sad_epu8(_mm_and_si128(_mm_and_si128(clamped, k.halves), k.upperSixBits), k.zero);
}
LORQ_SSE2 inline uint32_t mixedHalves(const Constants& k, __m128i bases) {
  // base - (edge - 9) within 0 .. 8, as an unsigned 16-bit value: nothing left after taking 8
  const __m128i over = _mm_subs_epu16(_mm_sub_epi16(bases, k.mixedLowest), k.eight);
  return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(over, k.zero))) & 0x101u;
}

// The clamped bytes of a half as three numbers, and its base.
struct HalfColour {
  uint32_t c0, c1, c2;
  int32_t base;
};
LORQ_SSE2 inline HalfColour halfColour(__m128i clamped, __m128i bases, int half) {
  const uint32_t c = uint32_t(_mm_cvtsi128_si32(half == 0 ? clamped : _mm_srli_si128(clamped, 12)));
  const int32_t base = half == 0 ? _mm_extract_epi16(bases, 0) : _mm_extract_epi16(bases, 4);
  return {c >> 8 & 255, c >> 16 & 255, c >> 24, base};
}

// A half's entry set to a cell's palette index (0 or 1).
LORQ_SSE2 inline __m128i withEntry(__m128i entry, int half, int32_t index) {
  const __m128i inHalf = half == 0 ? _mm_set_epi32(0, 0, -1, -1) : _mm_set_epi32(-1, -1, 0, 0);
  const __m128i value = index != 0 ? inHalf : _mm_setzero_si128();
  return _mm_or_si128(_mm_andnot_si128(inHalf, entry), value);
}

// What each pixel leaves the next of its chain: 7 x its clamped bytes (its ahead is that less the
// mask's 7 x difference, kept apart so that only the mask is on the chain); and what it stores for
// the row below, its bytes less the difference if it took entry 1, per half in lanes 0 to 2 (lane
// 3 gets 0).
struct Settled {
  __m128i sevenBytes, stored;
};
LORQ_SSE2 inline Settled settled(const Constants& k, __m128i clamped, __m128i second) {
  const __m128i clampedWords = _mm_unpacklo_epi8(clamped, k.zero);
  return {_mm_sub_epi16(_mm_slli_epi16(clampedWords, 3), clampedWords),
          _mm_srli_epi64(_mm_sub_epi16(clampedWords, _mm_and_si128(second, k.difference)), 16)};
}

}  // namespace brightness_scan

// The mixed cells as the loops see them, and the search that fills one: Search(c0, c1, c2)
// answers the palette index of a colour.
template <typename Search>
struct BrightnessCells {
  MixedCells cells;
  Search search;

  // The entry of a colour in a mixed cell, searched for when the cell is still empty.
  int32_t entryOf(uint32_t c0, uint32_t c1, uint32_t c2, int32_t base) const {
    uint8_t& cell = cells.cell(c0, c1, base);
    if (cell == MixedCells::kEmpty) cell = uint8_t(search(c0, c1, c2));
    return cell;
  }
};

// One chain from x, in steps of dir, to end: the true scan, each pixel's index and stored values
// written. Its state on the way in is the stored values of the pixel before (`before`). A pixel's
// result is exactly the scalar loop's: its bytes plus (share + ahead) / 16 rounded toward zero,
// clamped; the entry from the sum of those bytes, or from the mixed cell (searched for when empty);
// the value it stores, its bytes less the difference if it took entry 1. Only the three values of
// a pixel are stored meaningfully; the fourth, unused, is set to 0.
//
// UntilItMeets: the values already there were left by a chain that started elsewhere; the loop
// ends after the first pixel whose stored values come out as the ones it replaces, since from
// there on the two chains are one. Answers where it ended (end, or past the pixel that met).
template <int BytesPerPixel, bool SecondIsDarker, bool UntilItMeets, typename Cells>
LORQ_SSE2 ptrdiff_t mapByBrightness(const BrightnessScanSettings& settings, const Cells& cells, const uint8_t* source,
                                    uint8_t* index, const int16_t* shares, int16_t* values, ptrdiff_t x, ptrdiff_t end,
                                    ptrdiff_t dir, const int16_t* before) {
  using namespace brightness_scan;
  const Constants k(settings, false, SecondIsDarker);
  const uint32_t flip = settings.flip;
  __m128i sevenBytes = sevenTimes(before);
  __m128i second = k.zero;
  while (x != end) {
    const __m128i above =
        _mm_slli_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(shares + x * ptrdiff_t(kValuesPerPixel))), 16);
    const __m128i bytes =
        _mm_slli_epi64(_mm_unpacklo_epi8(pixelBytes<BytesPerPixel>(source + x * BytesPerPixel), k.zero), 16);
    Step s = step<SecondIsDarker>(k, bytes, above, sevenBytes, second);
    const __m128i bases = basesOf(k, s.clamped);
    if ((mixedHalves(k, bases) & 1) != 0) {  // the high half carries no chain here
      const HalfColour c = halfColour(s.clamped, bases, 0);
      s.entry = _mm_set1_epi16(int16_t(-cells.entryOf(c.c0, c.c1, c.c2, c.base)));
    }
    second = s.entry;
    const Settled done = settled(k, s.clamped, second);
    sevenBytes = done.sevenBytes;
    __m128i* const value = reinterpret_cast<__m128i*>(values + x * ptrdiff_t(kValuesPerPixel));
    bool met = false;
    if constexpr (UntilItMeets) {
      met = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadl_epi64(value), done.stored)) == 0xFFFF;
    }
    _mm_storel_epi64(value, done.stored);
    index[x] = uint8_t((uint32_t(_mm_movemask_epi8(second)) >> 7 & 1) ^ flip);
    x += dir;
    if (met) break;
  }
  return x;
}

#endif
