// Chains of the brightness scan side by side (SSE2 form): each vector carries two chains, one in
// each 64-bit half (brightness_scan_sse2.h), and the loop steps every chain by one pixel in turn.
// A chain waits on its own pixel before, never on the others', so the processor works on all of
// them at once, and one pixel's chain of steps no longer bounds how fast the row goes. Which pixels
// the chains take, and why their results may be trusted, is the business of
// brightness_rows_sse2.h.
#pragma once

#include "imaging/quantizer/brightness_scan_sse2.h"

#if defined(LORQ_HAS_SSE2_FORM)

// What a chain is doing.
enum class ChainRole : uint8_t {
  truth,        // continues the true scan: a mixed cell it meets empty gets its colour's entry
  guess,        // runs up to its segment from a guessed state, to come close to the true one
  speculation,  // runs its segment; where it meets a mixed cell still empty it takes the rule's
                // entry, and the pixel must be checked (see brightness_rows_sse2.h)
};

struct Chain {
  static constexpr int kMostChecks = 24;  // a segment of a photo mostly has a few; more are rare
  ptrdiff_t x;                            // the next pixel, in the window
  int16_t stored[4];                      // the values the pixel before stored: all the chain carries
  ChainRole role;
  // Speculation: the pixels that met an empty mixed cell, in the chain's order, and the first
  // one past kMostChecks, from which on nothing the chain left is trusted (-1: none).
  ptrdiff_t toCheck[kMostChecks];
  int checks = 0;
  ptrdiff_t untrustedFrom = -1;
};

// The pixels, indices, shares and stored values of a window of a row, all indexed by the pixel's
// place in the window; every chain goes in steps of dir.
struct ChainWindow {
  const uint8_t* source;
  uint8_t* index;
  const int16_t* shares;
  int16_t* values;
  ptrdiff_t dir;
};

namespace brightness_chains {

// A pixel that falls into a mixed cell still empty: its chain, if the truth, gives the cell its
// colour's entry; otherwise the rule's entry stays (a guess needs no more, and a speculation's
// pixel is noted to be checked). Answers the entry, or -1 to keep the rule's. Out of the loop,
// which then keeps its registers.
template <typename Cells>
[[gnu::noinline]] int32_t entryOfEmptyCell(const Cells& cells, Chain& chain, ptrdiff_t x,
                                           const brightness_scan::HalfColour& c) {
  if (chain.role == ChainRole::truth) return cells.entryOf(c.c0, c.c1, c.c2, c.base);
  if (chain.role == ChainRole::speculation && chain.untrustedFrom < 0) {
    if (chain.checks < Chain::kMostChecks) {
      chain.toCheck[chain.checks++] = x;
    } else {
      chain.untrustedFrom = x;
    }
  }
  return -1;
}

// The entries of the halves of a vector whose pixels fall into mixed cells: a cell already given
// an entry gives it, whichever the chain.
template <typename Cells>
LORQ_SSE2 inline __m128i entriesOfMixedCells(const Cells& cells, Chain* pair, const ptrdiff_t* at, __m128i clamped,
                                             __m128i bases, __m128i entry, uint32_t mixed) {
  using namespace brightness_scan;
  for (int half = 0; half < 2; ++half) {
    if ((mixed & (half == 0 ? 1u : 0x100u)) == 0) continue;
    const HalfColour c = halfColour(clamped, bases, half);
    int32_t known = MixedCells::indexIn(cells.cells.cell(c.c0, c.c1, c.base));
    if (known < 0) known = entryOfEmptyCell(cells, pair[half], at[half], c);
    if (known >= 0) entry = withEntry(entry, half, known);
  }
  return entry;
}

}  // namespace brightness_chains

// Steps each of the 2 x Vectors chains `steps` pixels on, writing every pixel's index and stored
// values; each chain's x and stored state are brought up to date. The chains' pixels must not
// meet, except where a later step of a chain overwrites what an earlier step of another wrote.
template <int BytesPerPixel, bool SecondIsDarker, int Vectors, typename Cells>
LORQ_SSE2 void mapChainsByBrightness(const BrightnessScanSettings& settings, const Cells& cells,
                                     const ChainWindow& window, Chain* chains, ptrdiff_t steps) {
  using namespace brightness_scan;
  constexpr int kChains = 2 * Vectors;
  const Constants k(settings, true, SecondIsDarker);
  const uint32_t flip = settings.flip;
  const ptrdiff_t dir = window.dir;
  uint8_t* const index = window.index;
  const uint8_t* const source = window.source;
  const int16_t* const shares = window.shares;
  int16_t* const values = window.values;
  __m128i sevenBytes[Vectors], second[Vectors], lastStored[Vectors];
  ptrdiff_t x[kChains];
  for (int v = 0; v < Vectors; ++v) {
    sevenBytes[v] = _mm_unpacklo_epi64(sevenTimes(chains[2 * v].stored), sevenTimes(chains[2 * v + 1].stored));
    second[v] = k.zero;
    lastStored[v] = k.zero;
  }
  for (int j = 0; j < kChains; ++j) x[j] = chains[j].x;

  for (ptrdiff_t n = 0; n < steps; ++n) {
#pragma GCC unroll 4
    for (int v = 0; v < Vectors; ++v) {
      const ptrdiff_t a = x[2 * v], b = x[2 * v + 1];
      const __m128i pixels = _mm_unpacklo_epi32(pixelBytes<BytesPerPixel>(source + a * BytesPerPixel),
                                                pixelBytes<BytesPerPixel>(source + b * BytesPerPixel));
      const __m128i bytes = _mm_slli_epi64(_mm_unpacklo_epi8(pixels, k.zero), 16);
      const __m128i above = _mm_slli_epi64(
          _mm_unpacklo_epi64(
              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(shares + a * ptrdiff_t(kValuesPerPixel))),
              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(shares + b * ptrdiff_t(kValuesPerPixel)))),
          16);
      Step s = step<SecondIsDarker>(k, bytes, above, sevenBytes[v], second[v]);
      const __m128i bases = basesOf(k, s.clamped);
      const uint32_t mixed = mixedHalves(k, bases);
      if (__builtin_expect(mixed != 0, 0)) {
        s.entry =
            brightness_chains::entriesOfMixedCells(cells, chains + 2 * v, x + 2 * v, s.clamped, bases, s.entry, mixed);
      }
      second[v] = s.entry;
      const Settled done = settled(k, s.clamped, second[v]);
      sevenBytes[v] = done.sevenBytes;
      lastStored[v] = done.stored;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(values + a * ptrdiff_t(kValuesPerPixel)), done.stored);
      _mm_storeh_pd(reinterpret_cast<double*>(values + b * ptrdiff_t(kValuesPerPixel)), _mm_castsi128_pd(done.stored));
      const uint32_t entries = uint32_t(_mm_movemask_epi8(second[v]));
      index[a] = uint8_t((entries >> 7 & 1) ^ flip);
      index[b] = uint8_t((entries >> 15 & 1) ^ flip);
    }
    for (int j = 0; j < kChains; ++j) x[j] += dir;
  }

  for (int j = 0; j < kChains; ++j) chains[j].x = x[j];
  if (steps == 0) return;
  for (int v = 0; v < Vectors; ++v) {
    alignas(16) int16_t pair[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(pair), lastStored[v]);
    std::memcpy(chains[2 * v].stored, pair, sizeof chains[2 * v].stored);
    std::memcpy(chains[2 * v + 1].stored, pair + 4, sizeof chains[2 * v + 1].stored);
  }
}

#endif
