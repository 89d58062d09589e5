// Dithered mapping: a serpentine scan that diffuses each pixel's colour error to its neighbours
// (7, 3, 5 and 1 sixteenths), with colours looked up through a 64 x 64 x 64 cache.
//
// The scan is one long chain -- a pixel's colour depends on the error of the pixel before -- so
// the loops keep that chain short. The 7 sixteenths for the next pixel stay in registers. The
// general scan stores each cell of the next row once, when it is complete, in the one row it
// reads. The scan of one or two palette entries keeps each pixel's own error instead; before
// the chain runs over a piece of a row, a plain loop gathers every pixel's share of the three
// errors above it, and in the chain the entry only selects between values prepared while it is
// found. For two gray entries that every search compares, the entry of a colour outside the
// cache cells that the brightness edge crosses (mixed_cells.h) is worked out from the sum of its
// bytes; in the SSE2 form in vectors, several chains of pixels side by side
// (brightness_rows_sse2.h). Every result is the one the straightforward scan with its cache gives.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/quantizer/brightness_rows_sse2.h"
#include "imaging/quantizer/diffusion_rounding.h"
#include "imaging/quantizer/dither_rows.h"
#include "imaging/quantizer/mixed_cells.h"
#include "imaging/quantizer/shallow_tree.h"
#include "imaging/quantizer/tree_quantizer.h"

namespace {

constexpr size_t kCacheCells = 64 * 64 * 64;
constexpr int32_t kUnitsLowest = -4096;
constexpr size_t kUnitsEntries = 4096 + 8192;

// The two-entry scan runs along a row in pieces of at most this many pixels, the shares of the
// next piece gathered before the current one overwrites the errors they come from; its chains in
// the SSE2 form (brightness_rows_sse2.h) in spans of at most kSpanPixels, for the same reason.
constexpr size_t kPiecePixels = 1024;
constexpr size_t kSpanPixels = 4096;

// Which scan a mapping runs, which decides the tables it needs.
enum class DitherScan {
  general,         // more than two colours
  twoEntries,      // two entries through the cache
  byRule,          // two gray entries by the brightness rule, pixel by pixel (the scalar form)
  byRuleInChains,  // the same in chains side by side (the SSE2 and AVX2 forms)
};

// The working tables of one mapping, released together whatever happens.
struct DitherTables {
  std::unique_ptr<int32_t[]> colorCache;  // palette index per cache cell, -1 while empty
  std::unique_ptr<uint8_t[]> mixedCells;  // by the brightness rule, the cells it reads (MixedCells)
  // The general scan: one row of width + 2 pixels, the margins included. The two-entry scans:
  // the shares of two pieces (or spans), the values of a span of the last row for the chains,
  // then (for more than one row) a row of errors with its margins.
  std::unique_ptr<int16_t[]> errorRows;
  std::unique_ptr<uint8_t[]> clampTable;  // the general scan's, see clamp()
  std::unique_ptr<uint8_t[]> unitsTable;  // the two-entry scans' pixel by pixel, see units()
  int16_t* row = nullptr;                 // pixel -1 of the row
  int16_t* pieces = nullptr;              // the two-entry scans' two pieces of shares, one after the other
  int16_t* lastRowValues = nullptr;       // the chains' values of a span of the last row
  size_t piecePixels = 0;

  // False when a table cannot be had; the mapping then goes on undithered.
  bool obtain(uint32_t width, uint32_t height, DitherScan scan) {
    constexpr size_t kMostValues = SIZE_MAX / sizeof(int16_t);
    const bool twoEntries = scan != DitherScan::general, chains = scan == DitherScan::byRuleInChains;
    const size_t rowPixels = size_t(width) + 2;
    if (rowPixels < 2 || rowPixels > (kMostValues - 3 * kSpanPixels * kValuesPerPixel) / kValuesPerPixel) return false;
    const size_t longest = chains ? kSpanPixels : kPiecePixels;
    piecePixels = twoEntries ? (width == 0 ? 1 : width < longest ? width : longest) : 0;
    const size_t pieceValues = 2 * piecePixels * kValuesPerPixel;
    const size_t lastRowValueCount = chains ? piecePixels * kValuesPerPixel : 0;
    const size_t rowValues = !twoEntries || height > 1 ? rowPixels * kValuesPerPixel : 0;
    const bool byRule = scan == DitherScan::byRule || chains;
    if (byRule) {
      mixedCells.reset(new (std::nothrow) uint8_t[MixedCells::kEntries]);
    } else {
      colorCache.reset(new (std::nothrow) int32_t[kCacheCells]);
    }
    errorRows.reset(new (std::nothrow) int16_t[pieceValues + lastRowValueCount + rowValues]);
    if (!twoEntries) {
      clampTable.reset(new (std::nothrow) uint8_t[768]);
    } else if (!chains) {
      unitsTable.reset(new (std::nothrow) uint8_t[kUnitsEntries]);
    }
    if (!(byRule ? bool(mixedCells) : bool(colorCache)) || !errorRows) return false;
    if (!twoEntries ? !clampTable : !chains && !unitsTable) return false;
    pieces = errorRows.get();
    if (chains) lastRowValues = pieces + pieceValues;
    if (rowValues != 0) {
      row = errorRows.get() + pieceValues + lastRowValueCount;
      std::memset(row, 0, rowValues * sizeof(int16_t));
    }
    if (unitsTable) {
      for (int32_t v = kUnitsLowest; v < kUnitsLowest + int32_t(kUnitsEntries); ++v) {
        const int32_t floor = v >= 0 ? v / 16 : -((15 - v) / 16);
        unitsTable[size_t(v - kUnitsLowest)] = uint8_t(floor < 0 ? 0 : floor > 255 ? 255 : floor);
      }
    }
    if (clampTable) {
      std::memset(clampTable.get(), 0, 256);
      for (int v = 0; v < 256; ++v) clampTable[256 + v] = uint8_t(v);
      std::memset(clampTable.get() + 512, 255, 256);
    }
    return true;
  }
  // Every cache cell -1: empty.
  void emptyCache() { std::memset(colorCache.get(), 0xFF, kCacheCells * sizeof(int32_t)); }
  // clamp()[v] for v from -256 to 511: a byte plus the units of its error lies within -255 .. 510.
  const uint8_t* clamp() const { return clampTable.get() + 256; }
  // units()[v] for v from kUnitsLowest on: v / 16 rounded down and clamped to a byte. For a byte
  // b and an error of e sixteenths (the half unit added), units()[16 b + e'] is b plus e / 16
  // rounded toward zero, clamped, with e' = e for e >= 0 and e + 15 below: one load for the
  // division, the addition and the clamp on the chain from one pixel to the next. e lies within
  // -4072 .. 4088 (the share of the row above and 7/16 of an error), so 16 b + e' within
  // -4072 .. 8183.
  const uint8_t* units() const { return unitsTable.get() - kUnitsLowest; }
};

// The loops over the three colour bytes in the scans carry `#pragma GCC unroll 3`: unrolled,
// their arrays live in registers, which the build's -O2 does not do on its own.

inline size_t cacheCell(int c0, int c1, int c2) {
  return size_t(c0 >> 2) * 4096 + size_t(c1 >> 2) * 64 + size_t(c2 >> 2);
}

// Even rows, row 0 first, run right to left; odd rows the reverse. The scan reads a pixel's cell
// of the row and then, in its place, stores the cell of the pixel before for the next row, which
// is complete: the cell it replaces was read at the pixel before, so nothing of it is left to
// add to (the margins are stored, never read).
template <int BytesPerPixel>
void ditherRows(TreeQuantizer<BytesPerPixel>& q, const uint8_t* clamp, int32_t* cache, int16_t* row) {
  const size_t width = q.width;
  int16_t* const cells = row + kValuesPerPixel;  // pixel 0
  for (uint32_t y = 0; y < q.height; ++y) {
    const uint8_t* const source = q.pixels + size_t(y) * q.sourceStride;
    uint8_t* const index = q.indexBuffer + size_t(y) * q.indexStride;
    const bool even = (y & 1) == 0;
    const ptrdiff_t dir = even ? -1 : 1;

    int32_t ahead[3] = {0, 0, 0};   // 7/16 of the pixel before, for this one
    int32_t behind[3] = {0, 0, 0};  // the next row's cell of the pixel before so far: 1/16 and 5/16
    int32_t under[3] = {0, 0, 0};   // the next row's cell of this pixel so far: 1/16 of the pixel before
    ptrdiff_t x = even ? ptrdiff_t(width) - 1 : 0;
    for (size_t n = 0; n < width; ++n, x += dir) {
      const uint8_t* const pixel = source + x * BytesPerPixel;
      const int16_t* const here = cells + x * ptrdiff_t(kValuesPerPixel);
      int c[3];
#pragma GCC unroll 3
      for (int k = 0; k < 3; ++k) c[k] = clamp[pixel[k] + sixteenthsToUnits(here[k] + ahead[k])];

      int32_t& cell = cache[cacheCell(c[0], c[1], c[2])];
      if (cell < 0) cell = int32_t(q.searchColor(uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])));
      const int32_t chosen = cell;
      index[x] = uint8_t(chosen);

      int16_t* const before = cells + (x - dir) * ptrdiff_t(kValuesPerPixel);
#pragma GCC unroll 3
      for (int k = 0; k < 3; ++k) {
        const int32_t err = c[k] - q.colormap[chosen][k];
        ahead[k] = 7 * err;
        before[k] = int16_t(behind[k] + 3 * err);
        behind[k] = under[k] + 5 * err;
        under[k] = err;
      }
    }
    // The cell under the last pixel is complete; the one past it is a margin.
    if (width != 0) {
      int16_t* const last = cells + (x - dir) * ptrdiff_t(kValuesPerPixel);
      for (int k = 0; k < 3; ++k) last[k] = int16_t(behind[k]);
    }
  }
}

// For two gray entries that every search compares (see everySearchSeesEveryColour), the entry a
// colour gets follows from the sum of its bytes: the second entry when (sum >= edge) differs
// from secondIsDarker. A cache cell spans the sums base .. base + 9 (base = 4 x the sum of the
// bytes' upper six bits); when the edge falls inside that span the cell is mixed and its first
// colour decides.
struct BrightnessRule {
  bool applies = false;
  bool secondIsDarker = false;
  int32_t edge = 0;
};

// How the two-entry scan finds a colour's entry: always through the cache, or by the brightness
// rule outside the mixed cells, with the second entry the lighter or the darker.
enum class EntryRule { cacheOnly, secondLighter, secondDarker };

// The search for a colour whose cell is empty, which then holds its answer. Out of the scans'
// loops, so that they keep their registers for the common way.
template <int BytesPerPixel>
[[gnu::noinline]] int32_t searchedEntry(TreeQuantizer<BytesPerPixel>& q, uint32_t c0, uint32_t c1, uint32_t c2) {
  return int32_t(q.searchColor(uint8_t(c0), uint8_t(c1), uint8_t(c2)));
}

// The cache's answer for a colour, searching on a cell's first colour.
template <int BytesPerPixel>
inline int32_t cachedEntry(TreeQuantizer<BytesPerPixel>& q, int32_t* cache, uint32_t c0, uint32_t c1, uint32_t c2) {
  int32_t& cell = cache[cacheCell(int(c0), int(c1), int(c2))];
  if (cell < 0) cell = searchedEntry(q, c0, c1, c2);
  return cell;
}

// The same for a mixed cell of the brightness rule.
template <int BytesPerPixel>
inline int32_t mixedEntry(TreeQuantizer<BytesPerPixel>& q, const MixedCells& mixed, uint32_t c0, uint32_t c1,
                          uint32_t c2, int32_t base) {
  uint8_t& cell = mixed.cell(c0, c1, base);
  if (cell == MixedCells::kEmpty) cell = uint8_t(searchedEntry(q, c0, c1, c2));
  return cell;
}

// The palette of one or two entries as the two-entry scan sees it. Each pixel stores, for the
// row below, its bytes less entry 0's (offset) and, when it took entry 1, less the difference
// too: its colour error. Under the brightness rule the entries are gray and the offset is left
// out -- the stored value is the error plus entry 0's level -- and the shares of the row above
// make up for it (see TwoEntryScan::shareConstant).
struct TwoEntryPalette {
  int32_t offset[3];
  int32_t difference[3];  // entry 1's byte less entry 0's; 0 for a single entry
  uint32_t flip;          // the gray rule's exchange of the indices
  int32_t edge;           // of the brightness rule
};

// What the chain of the two-entry scan carries from one pixel to the next, and so from one run
// of pixels to the next.
struct TwoEntryChain {
  int32_t ahead[3];  // 7/16 of the value the pixel before stored
};

// The scan for a palette of one or two entries, with the chain from one pixel to the next cut
// short: a pixel's share of the row above is gathered beforehand, everything that does not
// depend on the entry the pixel takes is worked out while the entry is found, and the entry
// only selects between two values made ready. With a brightness rule the entry of a colour
// outside the mixed cells is worked out, not looked up. The loop stops at a colour whose cell
// is still empty, for the search, so that it has no call in it. (This is the scalar form; the
// SSE2 form of the brightness rule is brightness_rows_sse2.h.)
template <int BytesPerPixel, EntryRule Rule>
class TwoEntryScan {
 public:
  TwoEntryScan(TreeQuantizer<BytesPerPixel>& q, const BrightnessRule& rule, int32_t* cache, const MixedCells& mixed,
               const uint8_t* units)
      : q_(q), cache_(cache), mixed_(mixed), units_(units) {
    for (int k = 0; k < 3; ++k) {
      const int32_t first = q.colormap[0][kGray ? 0 : k];
      palette_.offset[k] = kGray ? 0 : first;
      palette_.difference[k] = q.colors > 1 ? q.colormap[1][kGray ? 0 : k] - first : 0;
    }
    palette_.flip = q.indexFlip;
    palette_.edge = rule.edge;
    firstLevel_ = q.colormap[0][0];
  }

  // Added to every share: the half unit of the rounding, and by the brightness rule less 16 x
  // entry 0's level, 9 for the level in the stored values above and 7 for the one in `ahead`.
  int32_t shareConstant() const { return kGray ? 8 - 16 * firstLevel_ : 8; }
  // The share of a pixel of the first row, which has no row above: the 9 x level not there.
  int32_t firstRowShare() const { return kGray ? 8 - 7 * firstLevel_ : 8; }
  // The value a margin holds: no error.
  int16_t marginValue() const { return int16_t(kGray ? firstLevel_ : 0); }
  // The chain at the start of a row: no pixel before, so nothing ahead.
  TwoEntryChain rowStart() const {
    TwoEntryChain chain;
    for (int k = 0; k < 3; ++k) chain.ahead[k] = kGray ? 7 * firstLevel_ : 0;
    return chain;
  }

  // Maps `count` pixels of a row, right to left or left to right, each from its share of the
  // row above in `shares`; stores each pixel's own values in `values`, which may be `shares`.
  void mapPiece(const uint8_t* source, uint8_t* index, const int16_t* shares, int16_t* values, ptrdiff_t count,
                bool rightToLeft, TwoEntryChain& chain) const {
    const ptrdiff_t dir = rightToLeft ? -1 : 1;
    const ptrdiff_t end = rightToLeft ? -1 : count;
    ptrdiff_t x = rightToLeft ? count - 1 : 0;
    while ((x = mapUntilASearch(source, index, shares, values, x, end, dir, chain)) != end) {
      uint32_t c[3];
      adjustedBytes(units_, source + x * BytesPerPixel, shares + x * ptrdiff_t(kValuesPerPixel), chain.ahead, c);
      const int32_t base = int32_t((c[0] & ~3u) + (c[1] & ~3u) + (c[2] & ~3u));
      const int32_t second =
          -(kGray ? mixedEntry(q_, mixed_, c[0], c[1], c[2], base) : cachedEntry(q_, cache_, c[0], c[1], c[2]));
      settle(palette_, c, second, index + x, values + x * ptrdiff_t(kValuesPerPixel), chain.ahead);
      x += dir;
    }
  }

 private:
  // By the brightness rule both entries are gray: one value serves the three colour bytes.
  static constexpr bool kGray = Rule != EntryRule::cacheOnly;
  static int32_t entryByte(const int32_t* perByte, int k) { return kGray ? perByte[0] : perByte[k]; }

  // A pixel's bytes, its share and what the pixel before left added, clamped: the byte plus
  // sixteenthsToUnits(above + ahead), the half unit being in the share (see DitherTables::units).
  static void adjustedBytes(const uint8_t* units, const uint8_t* pixel, const int16_t* share, const int32_t* ahead,
                            uint32_t* bytes) {
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
      const ptrdiff_t biased = share[k] + ahead[k];
      const ptrdiff_t towardZero = biased < 0 ? biased + 15 : biased;
      bytes[k] = units[ptrdiff_t(pixel[k]) * 16 + towardZero];
    }
  }

  // The pixel's index, the value it stores for the row below and what it leaves the next pixel.
  static void settle(const TwoEntryPalette& p, const uint32_t* bytes, int32_t second, uint8_t* index, int16_t* value,
                     int32_t* ahead) {
    *index = uint8_t((uint32_t(second) & 1) ^ p.flip);
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
      const int32_t stored = int32_t(bytes[k]) - (kGray ? 0 : p.offset[k]) - (second & entryByte(p.difference, k));
      ahead[k] = 7 * stored;
      value[k] = int16_t(stored);
    }
  }

  // The pixels from x on until one whose cell is empty (the pixel left to the caller) or the
  // end; answers where it stopped. With no call in the loop, everything it needs stays in
  // registers.
  [[gnu::noinline]] ptrdiff_t mapUntilASearch(const uint8_t* source, uint8_t* index, const int16_t* shares,
                                              int16_t* values, ptrdiff_t x, ptrdiff_t end, ptrdiff_t dir,
                                              TwoEntryChain& chain) const {
    // Locals, so that the index and value stores leave them in registers.
    const TwoEntryPalette p = palette_;
    const int32_t* const cache = cache_;
    const MixedCells mixed = mixed_;
    const uint8_t* const units = units_;
    int32_t ahead[3] = {chain.ahead[0], chain.ahead[1], chain.ahead[2]};
    int32_t second = 0;
    for (; x != end; x += dir) {
      uint32_t c[3];
      adjustedBytes(units, source + x * BytesPerPixel, shares + x * ptrdiff_t(kValuesPerPixel), ahead, c);
      // The cell spans the sums base .. base + 9, base = 4 x the sum of the upper six bits; by
      // the rule only a cell that the edge crosses is looked up.
      const int32_t base = int32_t((c[0] & ~3u) + (c[1] & ~3u) + (c[2] & ~3u));
      if (Rule == EntryRule::cacheOnly || MixedCells::isMixed(base, p.edge)) {
        const int32_t cell = kGray ? MixedCells::indexIn(mixed.cell(c[0], c[1], base))
                                   : cache[cacheCell(int(c[0]), int(c[1]), int(c[2]))];
        if (cell < 0) break;
        second = -cell;
      } else {
        // The entry as a mask (all bits set for entry 1) rather than a branch: which entry a
        // dithered pixel takes is not predictable. It comes straight from the sign of the
        // sum's distance to the edge.
        const int32_t sum = int32_t(c[0] + c[1] + c[2]);
        const int32_t below = Rule == EntryRule::secondLighter ? p.edge - 1 - sum : sum - p.edge;
        second = -int32_t(uint32_t(below) >> 31);
      }
      settle(p, c, second, index + x, values + x * ptrdiff_t(kValuesPerPixel), ahead);
    }
    for (int k = 0; k < 3; ++k) chain.ahead[k] = ahead[k];
    return x;
  }

  TreeQuantizer<BytesPerPixel>& q_;
  int32_t* cache_;
  MixedCells mixed_;
  const uint8_t* units_;
  TwoEntryPalette palette_;
  int32_t firstLevel_;
};

// Each row goes in runs of at most piecePixels, in the row's direction: the shares of a piece
// are gathered into one of two piece buffers from the values of the row above just before the
// piece before it runs (which then overwrites the neighbour above on its side with its own).
// The last row has no row below: its values go over the shares they came from.
template <int BytesPerPixel, EntryRule Rule>
void ditherRowsTwoEntries(TreeQuantizer<BytesPerPixel>& q, const BrightnessRule& rule, int32_t* cache,
                          const MixedCells& mixed, const DitherTables& tables, VectorForm form) {
  const TwoEntryScan<BytesPerPixel, Rule> scan(q, rule, cache, mixed, tables.units());
  const int32_t shareConstant = scan.shareConstant();
  const size_t width = q.width;
  const size_t piecePixels = tables.piecePixels;
  const size_t piecesPerRow = (width + piecePixels - 1) / piecePixels;
  int16_t* const valueRow = tables.row != nullptr ? tables.row + kValuesPerPixel : nullptr;  // pixel 0
  if (valueRow != nullptr) {
    for (size_t k = 0; k < kValuesPerPixel; ++k) {
      tables.row[k] = scan.marginValue();
      valueRow[width * kValuesPerPixel + k] = scan.marginValue();
    }
  }
  int16_t* const pieces[2] = {tables.pieces, tables.pieces + piecePixels * kValuesPerPixel};
  for (uint32_t y = 0; y < q.height; ++y) {
    const uint8_t* const source = q.pixels + size_t(y) * q.sourceStride;
    uint8_t* const index = q.indexBuffer + size_t(y) * q.indexStride;
    const bool rightToLeft = (y & 1) == 0;
    // Without a row of values the picture has one row (see DitherTables::obtain).
    const bool lastRow = y + 1 == q.height || valueRow == nullptr;
    // The n-th piece in the row's direction: its leftmost pixel and its length.
    const auto leftmost = [&](size_t n) {
      const size_t passed = (n + 1) * piecePixels < width ? (n + 1) * piecePixels : width;
      return rightToLeft ? width - passed : n * piecePixels;
    };
    const auto length = [&](size_t n) {
      return width - n * piecePixels < piecePixels ? width - n * piecePixels : piecePixels;
    };
    const auto gather = [&](size_t n) {
      int16_t* const shares = pieces[n & 1];
      if (y == 0 || valueRow == nullptr) {  // the first row (a picture of one row keeps no row)
        firstRowShares(shares, length(n), scan.firstRowShare());
      } else if (rightToLeft) {
        gatherShares<true>(valueRow + leftmost(n) * kValuesPerPixel, shares, length(n), shareConstant, form);
      } else {
        gatherShares<false>(valueRow + leftmost(n) * kValuesPerPixel, shares, length(n), shareConstant, form);
      }
    };

    TwoEntryChain chain = scan.rowStart();
    if (piecesPerRow != 0) gather(0);
    for (size_t n = 0; n < piecesPerRow; ++n) {
      if (n + 1 < piecesPerRow) gather(n + 1);
      const size_t left = leftmost(n);
      int16_t* const shares = pieces[n & 1];
      int16_t* const values = lastRow ? shares : valueRow + left * kValuesPerPixel;
      scan.mapPiece(source + left * BytesPerPixel, index + left, shares, values, ptrdiff_t(length(n)), rightToLeft,
                    chain);
    }
  }
}

// Coloured nodes (holding pixels) in the census subtree of node, node included.
uint32_t colouredNodes(const ColorNode* node) {
  uint32_t count = node->pixelCount != 0 ? 1 : 0;
  for (uint32_t i = 0; i < 8; ++i) {
    if (node->census & (1u << i)) count += colouredNodes(node->child[i]);
  }
  return count;
}

}  // namespace

// When every search compares both entries of a two-gray palette, the closer entry -- the first
// on equal distances -- follows from the bytes' sum: for gray levels g0 and g1 the distances
// differ by (g0 - g1) x (3 (g0 + g1) - 2 x sum). Each search starts from where descent stops,
// which in a shallow tree only the colour's cell decides, so checking one colour per cell covers
// every colour.
template <int BytesPerPixel>
bool TreeQuantizer<BytesPerPixel>::everySearchSeesEveryColour() const {
  if (pixelByPixelForTesting || depth < 1 || depth > kShallowDepth) return false;
  const ShallowCodes codes(depth);
  for (uint32_t cell = 0; cell < codes.cellCount(); ++cell) {
    const ShallowCodes::Colour colour = codes.colourOf(cell);
    const ColorNode* stop = descend(colour.byte0, colour.byte1, colour.byte2);
    if (colouredNodes(stop->parent) != colors) return false;
  }
  return true;
}

#if defined(LORQ_HAS_SSE2_FORM)
// The rows by the brightness rule in chains side by side (the SSE2 form; in the AVX2 form, planar
// chains where the spans are long enough).
template <int BytesPerPixel, bool SecondIsDarker>
void ditherRowsInChains(TreeQuantizer<BytesPerPixel>& q, const BrightnessRule& rule, const MixedCells& mixed,
                        const DitherTables& tables, bool planar) {
  const auto search = [&q](uint32_t c0, uint32_t c1, uint32_t c2) { return searchedEntry(q, c0, c1, c2); };
  const BrightnessCells<decltype(search)> cells{mixed, search};
  const int32_t firstLevel = q.colormap[0][0];
  const BrightnessScanSettings settings{rule.edge, int32_t(q.colormap[1][0]) - firstLevel, q.indexFlip};
  BrightnessRows rows{};
  rows.pixels = q.pixels;
  rows.sourceStride = q.sourceStride;
  rows.indices = q.indexBuffer;
  rows.indexStride = q.indexStride;
  rows.width = q.width;
  rows.height = q.height;
  rows.firstLevel = int16_t(firstLevel);
  rows.shares[0] = tables.pieces;
  rows.shares[1] = tables.pieces + tables.piecePixels * kValuesPerPixel;
  rows.lastRowValues = tables.lastRowValues;
  rows.valueRow = tables.row != nullptr ? tables.row + kValuesPerPixel : nullptr;
  rows.spanPixels = tables.piecePixels;
  rows.planarChains = planar;
  ditherRowsByBrightness<BytesPerPixel, SecondIsDarker>(rows, settings, cells);
}
#endif

template <int BytesPerPixel>
bool TreeQuantizer<BytesPerPixel>::mapDithered(VectorForm form) {
  BrightnessRule rule;
  const uint8_t* e0 = colormap[0];
  const uint8_t* e1 = colormap[1];
  const bool grayPair = colors == 2 && e0[0] == e0[1] && e0[1] == e0[2] && e1[0] == e1[1] && e1[1] == e1[2];
  if (grayPair && e0[0] != e1[0] && everySearchSeesEveryColour()) {
    // Entry 1 is closer when 2 x sum > 3 (g0 + g1) if it is the lighter, when 2 x sum < that if
    // it is the darker; in the second case sum >= edge means entry 0.
    const int32_t doubled = 3 * (int32_t(e0[0]) + int32_t(e1[0]));
    rule.applies = true;
    rule.secondIsDarker = e1[0] < e0[0];
    rule.edge = rule.secondIsDarker ? (doubled + 1) / 2 : doubled / 2 + 1;
  }
  bool inChains = false;
#if defined(LORQ_HAS_SSE2_FORM)
  inChains = rule.applies && runsSse2Paths(form);
#endif
  const DitherScan scan = colors > 2     ? DitherScan::general
                          : inChains     ? DitherScan::byRuleInChains
                          : rule.applies ? DitherScan::byRule
                                         : DitherScan::twoEntries;
  DitherTables tables;
  if (!tables.obtain(width, height, scan)) return false;
  int32_t* const cache = tables.colorCache.get();
  const MixedCells mixed(tables.mixedCells.get(), rule.edge);
  if (rule.applies) {
    mixed.empty();
  } else {
    tables.emptyCache();
  }
  switch (scan) {
    case DitherScan::general: ditherRows(*this, tables.clamp(), cache, tables.row); return true;
    case DitherScan::twoEntries:
      ditherRowsTwoEntries<BytesPerPixel, EntryRule::cacheOnly>(*this, rule, cache, mixed, tables, form);
      break;
    case DitherScan::byRule:
      if (rule.secondIsDarker) {
        ditherRowsTwoEntries<BytesPerPixel, EntryRule::secondDarker>(*this, rule, cache, mixed, tables, form);
      } else {
        ditherRowsTwoEntries<BytesPerPixel, EntryRule::secondLighter>(*this, rule, cache, mixed, tables, form);
      }
      break;
    case DitherScan::byRuleInChains:
#if defined(LORQ_HAS_SSE2_FORM)
      if (rule.secondIsDarker) {
        ditherRowsInChains<BytesPerPixel, true>(*this, rule, mixed, tables, form == VectorForm::avx2);
      } else {
        ditherRowsInChains<BytesPerPixel, false>(*this, rule, mixed, tables, form == VectorForm::avx2);
      }
#endif
      break;
  }
  indicesFlipped = indexFlip != 0;
  return true;
}

template bool TreeQuantizer<3>::mapDithered(VectorForm);
template bool TreeQuantizer<4>::mapDithered(VectorForm);
