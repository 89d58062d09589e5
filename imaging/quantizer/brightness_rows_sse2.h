// The rows of the two-entry dithered scan under the brightness rule, in the SSE2 form: the same
// results as the scan pixel by pixel, with several chains of pixels worked at once.
//
// Why the chains: the scan is serpentine, so each row starts where the row above ended, and every
// pixel waits on the one before it; one pixel's dozen vector steps bound the whole picture. But
// what a pixel leaves the next is small -- only its stored values -- and the chains of two scans
// that start apart soon meet: once a pixel comes out with the same stored values in both, every
// later pixel does too. So each span of a row is cut into segments; the first continues the true
// scan, and each other starts a little before its segment from a guess (no error) and then runs
// its segment, all side by side in one loop (brightness_chains_sse2.h). Afterwards, in order,
// each segment is checked: if the guess came out, at the pixel before the segment, with the stored
// values the true scan left there, the segment is right as it stands; otherwise the true scan
// runs the segment again until it meets what the speculation left, which it mostly does within a
// few pixels. Nothing is assumed: a segment whose chains never meet is simply scanned again.
//
// The mixed cells keep the entry of the first colour that reaches them in scan order. A
// speculation reads the cells that the true scan has already given an entry -- the same entry it
// would find later. Where it finds a cell empty it takes the rule's entry, which is the cell's if
// its pixel is the first to reach the cell, and notes the pixel; when the segment is checked, the
// true scan goes through each noted pixel (filling the cell there if it is still empty) and runs on
// from it until it meets the speculation again. A speculation that meets more empty cells than it
// can note is trusted up to the first it could not note, and the true scan runs from there. So the
// cells hold exactly what the pixel-by-pixel scan would have put in them, and every pixel its
// result.
#pragma once

#include "imaging/quantizer/brightness_chains_avx2.h"
#include "imaging/quantizer/brightness_chains_sse2.h"

#if defined(LORQ_HAS_SSE2_FORM)

#include <cstring>

#include "imaging/quantizer/dither_rows.h"

// The picture and the scan's rows of values. Each row goes in spans of at most spanPixels pixels,
// in the row's direction: the shares of a span are gathered into one of two buffers from the
// values of the row above just before the span before it runs (which then overwrites its
// neighbour on that side with its own values).
struct BrightnessRows {
  const uint8_t* pixels;  // first byte of the first source row
  size_t sourceStride;
  uint8_t* indices;  // first index of the first row
  size_t indexStride;
  size_t width, height;
  int16_t firstLevel;      // entry 0's gray level, which the stored values keep (see TwoEntryScan)
  int16_t* shares[2];      // spanPixels pixels each
  int16_t* lastRowValues;  // spanPixels pixels: the values of the last row, which no row reads
  int16_t* valueRow;       // pixel 0 of the row of values (a margin on either side); none for one row
  size_t spanPixels;
  // The AVX2 form: spans long enough for them run in the planar chains (brightness_chains_avx2.h).
  bool planarChains;
};

namespace brightness_rows {

// Pixels a speculation runs ahead of its segment from the guess. The chains of the photos tried
// mostly meet within a dozen pixels, 94% of them within 32. The planar chains' steps cost less
// than a check that runs on: they guess over a block of 16 (brightness_chains_avx2.h), which
// measured faster than 32 or 48.
constexpr ptrdiff_t kGuessPixels = 32;
constexpr ptrdiff_t kPlanarGuess = 16;
// Vectors of chains, two chains each, in the SSE2 form; the AVX2 form's planar chains.
constexpr int kChainVectors = 2;
constexpr int kPlanarChains = 16;
// Segments shorter than this are not worth a guess: the span is scanned by fewer chains, or one.
constexpr ptrdiff_t kLeastSegment = 4 * kGuessPixels;

// One span of a row: `pixels` pixels, whose place in the window (of source, index, shares and
// values) step t of the row's direction takes is place(t).
template <int BytesPerPixel, bool SecondIsDarker, typename Cells>
class Span {
  static constexpr int kChains = 2 * kChainVectors;

 public:
  LORQ_SSE2 Span(const BrightnessScanSettings& settings, const Cells& cells, const ChainWindow& window,
                 ptrdiff_t pixels, int16_t firstLevel, bool planarChains)
      : settings_(settings),
        cells_(cells),
        window_(window),
        pixels_(pixels),
        firstLevel_(firstLevel),
        planarChains_(planarChains) {}

  // Maps every pixel, the pixel before the first having stored `before`; answers in `before` what
  // the last pixel stored.
  LORQ_SSE2 void map(int16_t* before) {
    const ptrdiff_t segment = (pixels_ - kGuessPixels) / kChains;
#if defined(LORQ_HAS_AVX2_FORM)
    if (planarChains_ && (pixels_ - kPlanarGuess) / kPlanarChains >= kLeastSegment) {
      mapInSegments<kPlanarChains>((pixels_ - kPlanarGuess) / kPlanarChains, before);
    } else
#endif
        if (segment < kLeastSegment) {
      scan(0, pixels_, before);
    } else {
      mapInSegments<kChains>(segment, before);
    }
    std::memcpy(before, valuesAt(pixels_ - 1), 4 * sizeof(int16_t));
  }

 private:
  ptrdiff_t place(ptrdiff_t step) const { return window_.dir < 0 ? pixels_ - 1 - step : step; }
  int16_t* valuesAt(ptrdiff_t step) const { return window_.values + place(step) * ptrdiff_t(kValuesPerPixel); }

  // The true scan of steps first .. end - 1, from the values the pixel before stored; with
  // UntilItMeets it ends early where it meets the values there (brightness_scan_sse2.h).
  template <bool UntilItMeets = false>
  LORQ_SSE2 void scan(ptrdiff_t first, ptrdiff_t end, const int16_t* before) const {
    if (first >= end) return;
    mapByBrightness<BytesPerPixel, SecondIsDarker, UntilItMeets>(settings_, cells_, window_.source, window_.index,
                                                                 window_.shares, window_.values, place(first),
                                                                 place(end - 1) + window_.dir, window_.dir, before);
  }

  // Chain 0 takes the first pixels up to the last `segment` x (Chains - 1), the others a segment
  // each; every chain runs guess + segment steps side by side with the others, the first guess
  // steps of chains 1 on over the end of the segment before theirs. Chain 0 then finishes
  // its own alone, and the others are checked in order.
  template <int Chains>
  LORQ_SSE2 void mapInSegments(ptrdiff_t segment, const int16_t* before) {
    constexpr ptrdiff_t guess = Chains == kPlanarChains ? kPlanarGuess : kGuessPixels;
    const ptrdiff_t firstLength = pixels_ - (Chains - 1) * segment;
    const auto start = [&](int j) { return firstLength + (j - 1) * segment; };
    Chain chains[Chains];
    chains[0].x = place(0);
    std::memcpy(chains[0].stored, before, sizeof chains[0].stored);
    chains[0].role = ChainRole::truth;
    for (int j = 1; j < Chains; ++j) {
      chains[j].x = place(start(j) - guess);
      const int16_t noError[4] = {firstLevel_, firstLevel_, firstLevel_, 0};
      std::memcpy(chains[j].stored, noError, sizeof noError);
      chains[j].role = ChainRole::guess;
    }
    int16_t guessed[Chains][4];  // what each guess came to at the pixel before its segment
#if defined(LORQ_HAS_AVX2_FORM)
    if constexpr (Chains == kPlanarChains) {
      mapPlanarChainsByBrightness<BytesPerPixel, SecondIsDarker>(settings_, cells_, window_, chains, guess,
                                                                 guess + segment, guessed);
    } else
#endif
    {
      runChains(chains, segment, guessed);
    }
    scan(guess + segment, firstLength, chains[0].stored);

    for (int j = 1; j < Chains; ++j) check(chains[j], start(j), start(j) + segment, guessed[j]);
  }

  // Every chain's guess (kGuessPixels steps, what each came to in guessed), then `segment` steps.
  LORQ_SSE2 void runChains(Chain* chains, ptrdiff_t segment, int16_t (*guessed)[4]) const {
    mapChainsByBrightness<BytesPerPixel, SecondIsDarker, kChainVectors>(settings_, cells_, window_, chains,
                                                                        kGuessPixels);
    for (int j = 1; j < kChains; ++j) {
      std::memcpy(guessed[j], chains[j].stored, sizeof guessed[j]);
      chains[j].role = ChainRole::speculation;
    }
    mapChainsByBrightness<BytesPerPixel, SecondIsDarker, kChainVectors>(settings_, cells_, window_, chains, segment);
  }

  // A speculation's segment, first .. end - 1, made true: where its guess did not come out with
  // the true scan's values, and at every pixel that took the rule's entry for an empty mixed cell,
  // the true scan runs until it meets the speculation's values again; past the pixels it could
  // not note, the true scan runs to the end.
  LORQ_SSE2 void check(const Chain& chain, ptrdiff_t first, ptrdiff_t end, const int16_t* guessed) const {
    // a place is its own step
    const ptrdiff_t trustedEnd = chain.untrustedFrom < 0 ? end : place(chain.untrustedFrom);
    bool meet = std::memcmp(valuesAt(first - 1), guessed, 4 * sizeof(int16_t)) != 0;
    ptrdiff_t from = first;
    for (int n = 0; n <= chain.checks; ++n) {
      const ptrdiff_t until = n < chain.checks ? place(chain.toCheck[n]) : trustedEnd;
      if (meet) scan<true>(from, until, valuesAt(from - 1));
      from = until;
      meet = true;
    }
    scan(trustedEnd, end, valuesAt(trustedEnd - 1));
  }

  const BrightnessScanSettings& settings_;
  const Cells& cells_;
  const ChainWindow window_;
  const ptrdiff_t pixels_;
  const int16_t firstLevel_;
  const bool planarChains_;
};

}  // namespace brightness_rows

// Asks for `bytes` from `first` on to be brought into the caches.
inline void prefetchRow(const uint8_t* first, size_t bytes) {
  for (size_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(first + offset, 0, 2);
}

// Every row of the picture. The shares carry the same constants as TwoEntryScan's: the half unit,
// and less 16 x entry 0's level (7 for the one in `ahead`, 9 for the one in the values above),
// or in the first row less the 7 alone.
template <int BytesPerPixel, bool SecondIsDarker, typename Cells>
LORQ_SSE2 void ditherRowsByBrightness(const BrightnessRows& rows, const BrightnessScanSettings& settings,
                                      const Cells& cells) {
  const size_t width = rows.width;
  const size_t spanPixels = rows.spanPixels;
  const size_t spans = (width + spanPixels - 1) / spanPixels;
  const int32_t level = rows.firstLevel;
  const int32_t shareConstant = 8 - 16 * level, firstRowShare = 8 - 7 * level;
  const VectorForm form = rows.planarChains ? VectorForm::avx2 : VectorForm::sse2;
  int16_t* const valueRow = rows.valueRow;
  if (valueRow != nullptr) {
    int16_t* const leftMargin = valueRow - kValuesPerPixel;
    for (size_t k = 0; k < kValuesPerPixel; ++k) {
      leftMargin[k] = int16_t(level);
      valueRow[width * kValuesPerPixel + k] = int16_t(level);
    }
  }
  for (size_t y = 0; y < rows.height; ++y) {
    const uint8_t* const source = rows.pixels + y * rows.sourceStride;
    uint8_t* const index = rows.indices + y * rows.indexStride;
    const bool rightToLeft = (y & 1) == 0;
    const bool lastRow = y + 1 == rows.height || valueRow == nullptr;
    // The n-th span in the row's direction: its leftmost pixel and its length.
    const auto leftmost = [&](size_t n) {
      const size_t passed = (n + 1) * spanPixels < width ? (n + 1) * spanPixels : width;
      return rightToLeft ? width - passed : n * spanPixels;
    };
    const auto length = [&](size_t n) {
      return width - n * spanPixels < spanPixels ? width - n * spanPixels : spanPixels;
    };
    const auto gather = [&](size_t n) {
      int16_t* const shares = rows.shares[n & 1];
      if (y == 0 || valueRow == nullptr) {  // the first row (a picture of one row keeps no row)
        firstRowShares(shares, length(n), firstRowShare);
      } else if (rightToLeft) {
        gatherShares<true>(valueRow + leftmost(n) * kValuesPerPixel, shares, length(n), shareConstant, form);
      } else {
        gatherShares<false>(valueRow + leftmost(n) * kValuesPerPixel, shares, length(n), shareConstant, form);
      }
    };

    int16_t before[4] = {int16_t(level), int16_t(level), int16_t(level), 0};  // no pixel before: no error
    // The planar chains read sixteen places of a row at once, more streams than the processor's
    // prefetching follows: the next row's pixels are asked for while this one runs.
    if (rows.planarChains && y + 1 < rows.height) prefetchRow(source + rows.sourceStride, width * BytesPerPixel);
    if (spans != 0) gather(0);
    for (size_t n = 0; n < spans; ++n) {
      if (n + 1 < spans) gather(n + 1);
      const size_t left = leftmost(n);
      const ChainWindow window{source + left * BytesPerPixel, index + left, rows.shares[n & 1],
                               lastRow ? rows.lastRowValues : valueRow + left * kValuesPerPixel, rightToLeft ? -1 : 1};
      brightness_rows::Span<BytesPerPixel, SecondIsDarker, Cells>(settings, cells, window, ptrdiff_t(length(n)),
                                                                  int16_t(level), rows.planarChains)
          .map(before);
    }
  }
}

#endif
