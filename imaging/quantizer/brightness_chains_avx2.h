// Sixteen chains of the brightness scan side by side in the AVX2 form, planar: one 16-bit lane per
// chain, one vector per colour byte. The chains of the SSE2 form (brightness_chains_sse2.h) each
// gather their own pixel and share and scatter their own results every step, which costs more
// than the step itself. Here the stretch of pixels and shares each chain runs over is first turned
// into rows of one value per chain and step (PlanarStep), a few shuffles per pixel; then every
// step of all sixteen chains is a handful of vector operations on whole rows; and the values and
// entries are turned back into the window's layout for the steps each chain owns. A pixel's
// results are exactly those of brightness_scan_sse2.h, which the checks of brightness_rows_sse2.h
// then settle as for the SSE2 chains.
#pragma once

#include "imaging/quantizer/brightness_chains_sse2.h"

#if defined(LORQ_HAS_AVX2_FORM)

#include <immintrin.h>

#include <cstring>

// One step of the sixteen chains: lane j of every row is chain j's.
struct alignas(32) PlanarStep {
  int16_t bytes[3][16];   // the pixel's colour bytes
  int16_t shares[3][16];  // its share of the row above, as in the window
  int16_t stored[3][16];  // what it stores for the row below
  int16_t entry[16];      // all bits set for entry 1
};

// The steps the chains are at: a block of them is made planar, run and written back while it is
// in the nearest cache; the steps of a block, and some before it, are at hand.
struct PlanarRing {
  static constexpr ptrdiff_t kSteps = 32;
  PlanarStep steps[kSteps];
  PlanarStep& at(ptrdiff_t n) { return steps[n & (kSteps - 1)]; }
  const PlanarStep& at(ptrdiff_t n) const { return steps[n & (kSteps - 1)]; }
};

namespace planar_chains {

constexpr int kChains = 16;

// Four pixels as four 16-bit values each, for 3-byte pixels reading no byte past the fourth.
template <int BytesPerPixel>
[[gnu::always_inline]] LORQ_AVX2 inline __m256i fourPixels(const uint8_t* pixel) {
  if constexpr (BytesPerPixel == 4) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel)));
  } else {
    uint32_t words[4];
    for (int i = 0; i < 4; ++i) {
      words[i] = uint32_t(pixel[3 * i]) | uint32_t(pixel[3 * i + 1]) << 8 | uint32_t(pixel[3 * i + 2]) << 16;
    }
    return _mm256_cvtepu8_epi16(_mm_setr_epi32(int(words[0]), int(words[1]), int(words[2]), int(words[3])));
  }
}

// The 8 x 8 transposition of 16-bit values in each 128-bit half: word w of out[r] is word r of
// in[w].
[[gnu::always_inline]] LORQ_AVX2 inline void transposeWords(const __m256i* in, __m256i* out) {
  __m256i t[8], u[8];
  for (int i = 0; i < 4; ++i) {
    t[2 * i] = _mm256_unpacklo_epi16(in[2 * i], in[2 * i + 1]);
    t[2 * i + 1] = _mm256_unpackhi_epi16(in[2 * i], in[2 * i + 1]);
  }
  for (int i = 0; i < 2; ++i) {
    u[4 * i] = _mm256_unpacklo_epi32(t[4 * i], t[4 * i + 2]);
    u[4 * i + 1] = _mm256_unpackhi_epi32(t[4 * i], t[4 * i + 2]);
    u[4 * i + 2] = _mm256_unpacklo_epi32(t[4 * i + 1], t[4 * i + 3]);
    u[4 * i + 3] = _mm256_unpackhi_epi32(t[4 * i + 1], t[4 * i + 3]);
  }
  for (int i = 0; i < 4; ++i) {
    out[2 * i] = _mm256_unpacklo_epi64(u[i], u[i + 4]);
    out[2 * i + 1] = _mm256_unpackhi_epi64(u[i], u[i + 4]);
  }
}

// The 16 x 16 transposition of bytes: byte j of rows[i] goes to byte i of rows[j]. Each round
// interleaves row i with row i + 8, which rotates the bits of (row, byte) by one; four rounds
// exchange them.
[[gnu::always_inline]] LORQ_AVX2 inline void transposeBytes(__m128i* rows) {
  for (int round = 0; round < 4; ++round) {
    __m128i next[16];
    for (int i = 0; i < 8; ++i) {
      next[2 * i] = _mm_unpacklo_epi8(rows[i], rows[i + 8]);
      next[2 * i + 1] = _mm_unpackhi_epi8(rows[i], rows[i + 8]);
    }
    for (int i = 0; i < 16; ++i) rows[i] = next[i];
  }
}

// Where the chains run: chain j's step t is at place origin[j] + dir x t of the window.
struct Layout {
  const ChainWindow& window;
  ptrdiff_t origin[kChains];
  // The lowest of the places of steps n to n + 3.
  ptrdiff_t lowestOfFour(int chain, ptrdiff_t n) const {
    return origin[chain] + window.dir * n + (window.dir < 0 ? -3 : 0);
  }
  // The step of the m-th of the four pixels from there up.
  ptrdiff_t stepOfFour(ptrdiff_t n, int m) const { return window.dir < 0 ? n + 3 - m : n + m; }
};

// Sixteen streams of pixels at once are more than the processor's prefetching follows: each
// chain's pixels and shares of step n on are asked for early.
template <int BytesPerPixel>
[[gnu::always_inline]] LORQ_AVX2 inline void prefetchAhead(const Layout& layout, ptrdiff_t n) {
  for (int j = 0; j < kChains; ++j) {
    const ptrdiff_t x = layout.origin[j] + layout.window.dir * n;
    __builtin_prefetch(layout.window.source + x * BytesPerPixel);
    __builtin_prefetch(layout.window.shares + x * ptrdiff_t(kValuesPerPixel));
    __builtin_prefetch(layout.window.shares + (x + 8 * layout.window.dir) * ptrdiff_t(kValuesPerPixel));
  }
}

// Steps n to n + 3 of every chain's pixels and shares into the planar rows.
template <int BytesPerPixel>
[[gnu::always_inline]] LORQ_AVX2 inline void planarFour(const Layout& layout, ptrdiff_t n, PlanarRing& ring) {
  __m256i pixels[2][8], shares[2][8];
  for (int half = 0; half < 2; ++half) {
    __m256i pixelWords[8], shareWords[8];
    for (int r = 0; r < 8; ++r) {
      const ptrdiff_t x = layout.lowestOfFour(8 * half + r, n);
      pixelWords[r] = fourPixels<BytesPerPixel>(layout.window.source + x * BytesPerPixel);
      shareWords[r] =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(layout.window.shares + x * ptrdiff_t(kValuesPerPixel)));
    }
    // rows[k]: value k of the lowest of the four pixels of each chain in the low half, of the
    // third in the high half; rows[4 + k] the second and the fourth
    transposeWords(pixelWords, pixels[half]);
    transposeWords(shareWords, shares[half]);
  }
  for (int m = 0; m < 4; ++m) {
    PlanarStep& step = ring.at(layout.stepOfFour(n, m));
    const int row = m % 2 == 0 ? 0 : 4;
    for (int k = 0; k < 3; ++k) {
      const __m256i bytes = m < 2 ? _mm256_permute2x128_si256(pixels[0][row + k], pixels[1][row + k], 0x20)
                                  : _mm256_permute2x128_si256(pixels[0][row + k], pixels[1][row + k], 0x31);
      const __m256i share = m < 2 ? _mm256_permute2x128_si256(shares[0][row + k], shares[1][row + k], 0x20)
                                  : _mm256_permute2x128_si256(shares[0][row + k], shares[1][row + k], 0x31);
      _mm256_store_si256(reinterpret_cast<__m256i*>(step.bytes[k]), bytes);
      _mm256_store_si256(reinterpret_cast<__m256i*>(step.shares[k]), share);
    }
  }
}

// The stored values of steps n to n + 3 of every chain into the window.
[[gnu::always_inline]] LORQ_AVX2 inline void valuesOfFour(const Layout& layout, ptrdiff_t n, const PlanarRing& ring) {
  __m256i stored[4][3];
  for (int m = 0; m < 4; ++m) {
    for (int k = 0; k < 3; ++k) {
      stored[m][k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(ring.at(layout.stepOfFour(n, m)).stored[k]));
    }
  }
  int16_t* const out = layout.window.values;
  for (int half = 0; half < 2; ++half) {
    __m256i rows[8], values[8];
    for (int k = 0; k < 3; ++k) {
      if (half == 0) {
        rows[k] = _mm256_permute2x128_si256(stored[0][k], stored[2][k], 0x20);
        rows[4 + k] = _mm256_permute2x128_si256(stored[1][k], stored[3][k], 0x20);
      } else {
        rows[k] = _mm256_permute2x128_si256(stored[0][k], stored[2][k], 0x31);
        rows[4 + k] = _mm256_permute2x128_si256(stored[1][k], stored[3][k], 0x31);
      }
    }
    rows[3] = rows[7] = _mm256_setzero_si256();
    transposeWords(rows, values);
    for (int r = 0; r < 8; ++r) {
      const ptrdiff_t x = layout.lowestOfFour(8 * half + r, n);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * ptrdiff_t(kValuesPerPixel)), values[r]);
    }
  }
}

// The indices of steps n .. n + 15 of every chain into the window.
[[gnu::always_inline]] LORQ_AVX2 inline void indicesOfSixteen(const Layout& layout, ptrdiff_t n, const PlanarRing& ring,
                                                              uint32_t flip) {
  __m128i rows[16];
  for (int i = 0; i < 16; ++i) {
    const __m256i entry = _mm256_load_si256(reinterpret_cast<const __m256i*>(ring.at(n + i).entry));
    rows[i] = _mm_packs_epi16(_mm256_castsi256_si128(entry), _mm256_extracti128_si256(entry, 1));
  }
  transposeBytes(rows);
  const __m128i one = _mm_set1_epi8(1), flipped = _mm_set1_epi8(char(flip));
  const __m128i reversed = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const ptrdiff_t dir = layout.window.dir;
  for (int j = 0; j < kChains; ++j) {
    __m128i index = _mm_xor_si128(_mm_and_si128(rows[j], one), flipped);
    ptrdiff_t lowest = layout.origin[j] + dir * n;
    if (dir < 0) {
      index = _mm_shuffle_epi8(index, reversed);
      lowest -= 15;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(layout.window.index + lowest), index);
  }
}

// One chain's step n into the window, value by value.
inline void resultOfStep(const Layout& layout, int chain, ptrdiff_t n, const PlanarStep& step, uint32_t flip) {
  const ptrdiff_t x = layout.origin[chain] + layout.window.dir * n;
  int16_t* const value = layout.window.values + x * ptrdiff_t(kValuesPerPixel);
  for (int k = 0; k < 3; ++k) value[k] = step.stored[k][chain];
  value[3] = 0;
  layout.window.index[x] = uint8_t((uint32_t(step.entry[chain]) & 1) ^ flip);
}

// The constants of the steps.
struct Constants {
  __m256i zero, byteMax, seven, upperSixBits, eight, difference, difference7, edge, mixedLowest;
  LORQ_AVX2 Constants(const BrightnessScanSettings& s, bool secondIsDarker)
      : zero(_mm256_setzero_si256()),
        byteMax(_mm256_set1_epi16(255)),
        seven(_mm256_set1_epi16(7)),
        upperSixBits(_mm256_set1_epi16(0xFC)),
        eight(_mm256_set1_epi16(8)),
        difference(_mm256_set1_epi16(int16_t(s.difference))),
        difference7(_mm256_set1_epi16(int16_t(7 * s.difference))),
        // entry 1 where edge > sum (a darker entry 1) or where sum > edge - 1 (a lighter one)
        edge(_mm256_set1_epi16(int16_t(secondIsDarker ? s.edge : s.edge - 1))),
        mixedLowest(_mm256_set1_epi16(int16_t(s.edge - 9))) {}
};

// What every chain carries from one step to the next: 7 x its clamped bytes and its entry.
struct State {
  __m256i sevenBytes[3];
  __m256i entry;
};

// A window of 16-bit values whose 16 from element 15 - lane on are all bits set in `lane` alone.
alignas(64) constexpr int16_t kOneLane[31] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1,
                                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The entries of the lanes whose pixels fall into mixed cells (mixed: two bits a lane, as
// movemask leaves them): a cell already given an entry gives it; an empty one is the business of
// the lane's chain (brightness_chains::entryOfEmptyCell).
template <typename Cells>
[[gnu::always_inline]] LORQ_AVX2 inline __m256i entriesOfMixedCells(const Constants& k, const Cells& cells,
                                                                    Chain* chains, const Layout& layout, ptrdiff_t n,
                                                                    const __m256i* clamped, __m256i bases,
                                                                    __m256i entry, uint32_t mixed) {
  // Each lane's place in the table, as MixedCells::cell finds it.
  const __m256i place = _mm256_sub_epi16(
      _mm256_add_epi16(_mm256_add_epi16(_mm256_slli_epi16(_mm256_and_si256(clamped[0], k.upperSixBits), 6),
                                        _mm256_and_si256(clamped[1], k.upperSixBits)),
                       _mm256_srli_epi16(bases, 2)),
      _mm256_set1_epi16(int16_t(cells.cells.firstSum())));
  alignas(32) uint16_t places[16];
  _mm256_store_si256(reinterpret_cast<__m256i*>(places), place);
  const uint8_t* const table = cells.cells.table();
  mixed &= 0x55555555u;
  do {
    const int lane = __builtin_ctz(mixed) / 2;
    mixed &= mixed - 1;
    int32_t known = MixedCells::indexIn(table[places[lane]]);
    if (__builtin_expect(known < 0, 0)) {
      alignas(32) int16_t c[3][16], base[16];
      for (int i = 0; i < 3; ++i) _mm256_store_si256(reinterpret_cast<__m256i*>(c[i]), clamped[i]);
      _mm256_store_si256(reinterpret_cast<__m256i*>(base), bases);
      const brightness_scan::HalfColour colour{uint32_t(c[0][lane]), uint32_t(c[1][lane]), uint32_t(c[2][lane]),
                                               base[lane]};
      const ptrdiff_t x = layout.origin[lane] + layout.window.dir * n;
      known = brightness_chains::entryOfEmptyCell(cells, chains[lane], x, colour);
    }
    if (known >= 0) {
      const __m256i inLane = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kOneLane + 15 - lane));
      entry = known != 0 ? _mm256_or_si256(entry, inLane) : _mm256_andnot_si256(inLane, entry);
    }
  } while (mixed != 0);
  return entry;
}

// Steps first .. end - 1 of every chain, planar.
template <bool SecondIsDarker, typename Cells>
[[gnu::always_inline]] LORQ_AVX2 inline void runSteps(const Constants& k, const Cells& cells, Chain* chains,
                                                      const Layout& layout, PlanarRing& ring, ptrdiff_t first,
                                                      ptrdiff_t end, State& state) {
  __m256i seven0 = state.sevenBytes[0], seven1 = state.sevenBytes[1], seven2 = state.sevenBytes[2];
  __m256i entry = state.entry;
  for (ptrdiff_t n = first; n < end; ++n) {
    PlanarStep& step = ring.at(n);
    const __m256i ahead7 = _mm256_and_si256(entry, k.difference7);
    __m256i c[3];
    const __m256i sevens[3] = {seven0, seven1, seven2};
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
      // The share plus ahead in sixteenths, divided by 16 rounding toward zero, added to the byte
      // and clamped.
      const __m256i sixteenths = _mm256_sub_epi16(
          _mm256_add_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(step.shares[i])), sevens[i]), ahead7);
      const __m256i units = _mm256_sign_epi16(_mm256_srli_epi16(_mm256_abs_epi16(sixteenths), 4), sixteenths);
      const __m256i adjusted =
          _mm256_add_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(step.bytes[i])), units);
      c[i] = _mm256_min_epi16(_mm256_max_epi16(adjusted, k.zero), k.byteMax);
    }
    const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(c[0], c[1]), c[2]);
    __m256i next = SecondIsDarker ? _mm256_cmpgt_epi16(k.edge, sum) : _mm256_cmpgt_epi16(sum, k.edge);
    const __m256i bases = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_and_si256(c[0], k.upperSixBits), _mm256_and_si256(c[1], k.upperSixBits)),
        _mm256_and_si256(c[2], k.upperSixBits));
    // base - (edge - 9) within 0 .. 8 as an unsigned 16-bit value: the cell is mixed
    const __m256i over = _mm256_subs_epu16(_mm256_sub_epi16(bases, k.mixedLowest), k.eight);
    const uint32_t mixed = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi16(over, k.zero)));
    if (__builtin_expect(mixed != 0, 0)) {
      next = entriesOfMixedCells(k, cells, chains, layout, n, c, bases, next, mixed);
    }
    entry = next;
    seven0 = _mm256_mullo_epi16(c[0], k.seven);
    seven1 = _mm256_mullo_epi16(c[1], k.seven);
    seven2 = _mm256_mullo_epi16(c[2], k.seven);
    const __m256i taken = _mm256_and_si256(entry, k.difference);
    for (int i = 0; i < 3; ++i) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(step.stored[i]), _mm256_sub_epi16(c[i], taken));
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(step.entry), entry);
  }
  state.sevenBytes[0] = seven0;
  state.sevenBytes[1] = seven1;
  state.sevenBytes[2] = seven2;
  state.entry = entry;
}

}  // namespace planar_chains

// Steps each of the 16 chains `steps` pixels on from chains[j].x, chain 0 the truth and the
// others guesses for their first guessSteps steps and speculations after (as their roles say on
// the way in, guess for every chain but 0). Writes the index and stored values of every step a
// chain owns -- all of chain 0's, the others' from guessSteps on -- and answers in guessed[j] what
// chain j stored at its last guess step; brings each chain's x and stored state up to date. The
// chains' owned pixels must not meet; steps must be at least guessSteps + 16, guessSteps a
// multiple of 16.
template <int BytesPerPixel, bool SecondIsDarker, typename Cells>
LORQ_AVX2 void mapPlanarChainsByBrightness(const BrightnessScanSettings& settings, const Cells& cells,
                                           const ChainWindow& window, Chain* chains, ptrdiff_t guessSteps,
                                           ptrdiff_t steps, int16_t (*guessed)[4]) {
  using namespace planar_chains;
  Layout layout{window, {}};
  for (int j = 0; j < kChains; ++j) layout.origin[j] = chains[j].x;
  const Constants k(settings, SecondIsDarker);
  State state;
  for (int i = 0; i < 3; ++i) {
    alignas(32) int16_t sevens[kChains];
    for (int j = 0; j < kChains; ++j) sevens[j] = int16_t(7 * chains[j].stored[i]);
    state.sevenBytes[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(sevens));
  }
  state.entry = k.zero;
  const uint32_t flip = settings.flip;
  PlanarRing ring;
  // Fours of steps; the last four ends with the last step, over steps of the one before again.
  const auto fourAt = [steps](ptrdiff_t n) { return n + 4 <= steps ? n : steps - 4; };
  constexpr ptrdiff_t kBlock = 16;
  for (ptrdiff_t first = 0; first < steps; first += kBlock) {
    const ptrdiff_t end = first + kBlock < steps ? first + kBlock : steps;
    prefetchAhead<BytesPerPixel>(layout, first + 4 * kBlock);
    for (ptrdiff_t n = first; n < end; n += 4) planarFour<BytesPerPixel>(layout, fourAt(n), ring);
    if (first == guessSteps) {
      for (int j = 1; j < kChains; ++j) {
        for (int i = 0; i < 3; ++i) guessed[j][i] = ring.at(guessSteps - 1).stored[i][j];
        guessed[j][3] = 0;
        chains[j].role = ChainRole::speculation;
      }
    }
    runSteps<SecondIsDarker>(k, cells, chains, layout, ring, first, end, state);
    if (first < guessSteps) {
      for (ptrdiff_t n = first; n < end; ++n) resultOfStep(layout, 0, n, ring.at(n), flip);
    } else {
      for (ptrdiff_t n = first; n < end; n += 4) valuesOfFour(layout, fourAt(n), ring);
      indicesOfSixteen(layout, end - kBlock, ring, flip);
    }
  }
  for (int j = 0; j < kChains; ++j) {
    for (int i = 0; i < 3; ++i) chains[j].stored[i] = ring.at(steps - 1).stored[i][j];
    chains[j].stored[3] = 0;
    chains[j].x += window.dir * steps;
  }
}

#endif
