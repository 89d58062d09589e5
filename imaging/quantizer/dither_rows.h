// Error rows of the dithered mapping: 16-bit values, one per colour byte, in four per pixel (the
// fourth unused) so that a pixel's values are one scaled index away, as its 4-byte colour is.
//
// 16 bits hold every value the scans keep: a colour error lies within -255 .. 255 (or, with a
// gray level added, -255 .. 510), the sums a cell of the next row collects (1 + 5 + 3 sixteenths
// of three errors) within 9 x that, and a pixel's share of the row above with its constant (the
// half unit, less 7 x a gray level that the scan leaves out of its own sums) within -4072 .. 2303.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/vector_form.h"

constexpr size_t kValuesPerPixel = 4;

// The share of the row above that each pixel of a run gathers, in sixteenths: 3/16 of the value
// above it on the side its own row comes from, 5/16 of the one straight above and 1/16 of the one
// on the side its row goes to, plus `constant` (the half unit of the rounding, and whatever the
// scan folds in). `above` holds the values of the run's pixels in order of x, with a neighbour or
// a margin on either side; the run's row goes right to left or left to right. One plain loop over
// the values, which the compiler turns into vector code (in each form, its own).
template <bool RowRunsRightToLeft>
[[gnu::always_inline]] inline void gatherSharesLoop(const int16_t* above, int16_t* __restrict shares, size_t pixels,
                                                    int32_t constant) {
  const int16_t* const left = above - kValuesPerPixel;
  const int16_t* const right = above + kValuesPerPixel;
  const int16_t* const comingFrom = RowRunsRightToLeft ? right : left;
  const int16_t* const goingTo = RowRunsRightToLeft ? left : right;
  const size_t values = pixels * kValuesPerPixel;
  for (size_t i = 0; i < values; ++i) {
    shares[i] = int16_t(3 * comingFrom[i] + 5 * above[i] + goingTo[i] + constant);
  }
}

#if defined(LORQ_HAS_SSE2_FORM)
template <bool RowRunsRightToLeft>
LORQ_SSE2 void gatherSharesSse2(const int16_t* above, int16_t* shares, size_t pixels, int32_t constant) {
  gatherSharesLoop<RowRunsRightToLeft>(above, shares, pixels, constant);
}
#endif

#if defined(LORQ_HAS_AVX2_FORM)
template <bool RowRunsRightToLeft>
LORQ_AVX2 void gatherSharesAvx2(const int16_t* above, int16_t* shares, size_t pixels, int32_t constant) {
  gatherSharesLoop<RowRunsRightToLeft>(above, shares, pixels, constant);
}
#endif

template <bool RowRunsRightToLeft>
void gatherShares(const int16_t* above, int16_t* shares, size_t pixels, int32_t constant, VectorForm form) {
#if defined(LORQ_HAS_AVX2_FORM)
  if (form == VectorForm::avx2) return gatherSharesAvx2<RowRunsRightToLeft>(above, shares, pixels, constant);
#endif
#if defined(LORQ_HAS_SSE2_FORM)
  if (runsSse2Paths(form)) return gatherSharesSse2<RowRunsRightToLeft>(above, shares, pixels, constant);
#else
  (void)form;
#endif
  gatherSharesLoop<RowRunsRightToLeft>(above, shares, pixels, constant);
}

// The shares of a run of the first row, which has no row above: the constant alone.
inline void firstRowShares(int16_t* shares, size_t pixels, int32_t constant) {
  const size_t values = pixels * kValuesPerPixel;
  for (size_t i = 0; i < values; ++i) shares[i] = int16_t(constant);
}
