// Dithered mapping: a serpentine scan that diffuses each pixel's colour error to its neighbours
// (7, 3, 5 and 1 sixteenths), with colours looked up through a 64 x 64 x 64 cache.
//
// The scan is one long chain -- a pixel's colour depends on the error of the pixel before -- so
// the loops keep that chain short. The 7 sixteenths for the next pixel stay in registers. The
// general scan stores each cell of the next row once, when it is complete; the scan of one or
// two palette entries keeps each pixel's own error instead, gathers a pixel's share from the
// three above it, and lets the entry only select between values prepared while it is found. For
// two gray entries that every search compares, the entry of a colour outside the cache cells
// that the brightness edge crosses is worked out from the sum of its bytes. Every result is the
// one the straightforward scan with its cache gives.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/diffusion_rounding.h"
#include "imaging/shallow_tree.h"
#include "imaging/tree_quantizer.h"

namespace {

constexpr size_t kCacheCells = 64 * 64 * 64;

// Error accumulators of one pixel position, one per colour byte, in sixteenths.
struct ErrorCell {
  int32_t error[3];
};

// The working tables of one mapping, released together whatever happens.
struct DitherTables {
  std::unique_ptr<int32_t[]> colorCache;   // palette index per cache cell, -1 while empty
  std::unique_ptr<ErrorCell[]> errorRows;  // rows A and B, width + 2 cells each
  std::unique_ptr<uint8_t[]> clampTable;

  // False when a table cannot be had; the mapping then goes on undithered.
  bool obtain(uint32_t width) {
    const size_t rowCells = size_t(width) + 2;
    if (rowCells < 2 || rowCells > SIZE_MAX / (2 * sizeof(ErrorCell))) return false;
    colorCache.reset(new (std::nothrow) int32_t[kCacheCells]);
    errorRows.reset(new (std::nothrow) ErrorCell[2 * rowCells]);
    clampTable.reset(new (std::nothrow) uint8_t[768]);
    if (!colorCache || !errorRows || !clampTable) return false;
    std::memset(errorRows.get(), 0, 2 * rowCells * sizeof(ErrorCell));
    std::memset(clampTable.get(), 0, 256);
    for (int v = 0; v < 256; ++v) clampTable[256 + v] = uint8_t(v);
    std::memset(clampTable.get() + 512, 255, 256);
    return true;
  }
  // Every cache cell -1: empty.
  void emptyCache() { std::memset(colorCache.get(), 0xFF, kCacheCells * sizeof(int32_t)); }
  // Only the cells whose sums base .. base + 9 reach the edge: by the brightness rule no other
  // cell is ever read, nor its page touched.
  void emptyMixedCells(int32_t edge) {
    const int32_t lowest = edge - 9 <= 0 ? 0 : (edge - 9 + 3) / 4;  // of the six-bit sums
    const int32_t highest = (edge - 1) / 4;
    for (int32_t a = 0; a < 64; ++a) {
      for (int32_t b = 0; b < 64; ++b) {
        for (int32_t c = lowest - a - b; c <= highest - a - b; ++c) {
          if (c >= 0 && c < 64) colorCache[size_t(a * 4096 + b * 64 + c)] = -1;
        }
      }
    }
  }
  // clamp()[v] for v from -256 to 511: a byte plus the units of its error lies within -255 .. 510.
  const uint8_t* clamp() const { return clampTable.get() + 256; }
};

// The clamp of the two-entry scan: two conditional moves instead of the table's load, which
// would sit on the chain from one pixel to the next. Same values as clamp().
inline uint32_t clampToByte(int32_t value) { return uint32_t(value < 0 ? 0 : (value > 255 ? 255 : value)); }

// The loops over the three colour bytes in the scans carry `#pragma GCC unroll 3`: unrolled,
// their arrays live in registers, which the build's -O2 does not do on its own.

inline size_t cacheCell(int c0, int c1, int c2) { return size_t((c0 >> 2) * 4096 + (c1 >> 2) * 64 + (c2 >> 2)); }

// Even rows, row 0 first, run right to left, read row B and write row A; odd rows the reverse.
// Every cell of the row written is stored from this row's errors alone: the row it replaces was
// read to the end, so nothing of it is left to add to (the margins are stored, never read).
template <int BytesPerPixel>
void ditherRows(TreeQuantizer<BytesPerPixel>& q, const uint8_t* clamp, int32_t* cache, ErrorCell* rowA,
                ErrorCell* rowB) {
  const size_t width = q.width;
  for (uint32_t y = 0; y < q.height; ++y) {
    const uint8_t* const source = q.pixels + size_t(y) * q.sourceStride;
    uint8_t* const index = q.indexBuffer + size_t(y) * q.indexStride;
    const bool even = (y & 1) == 0;
    const ptrdiff_t dir = even ? -1 : 1;
    const ErrorCell* const cur = (even ? rowB : rowA) + 1;  // cur[x]: pixel x of this row
    ErrorCell* const next = (even ? rowA : rowB) + 1;      // next[x]: pixel x of the next row

    int32_t ahead[3] = {0, 0, 0};   // 7/16 of the pixel before, for this one
    int32_t behind[3] = {0, 0, 0};  // next[x - dir] so far: 1/16 and 5/16 of the two pixels before
    int32_t under[3] = {0, 0, 0};   // next[x] so far: 1/16 of the pixel before
    ptrdiff_t x = even ? ptrdiff_t(width) - 1 : 0;
    for (size_t n = 0; n < width; ++n, x += dir) {
      const uint8_t* const pixel = source + x * BytesPerPixel;
      const ErrorCell& here = cur[x];
      int c[3];
      #pragma GCC unroll 3
      for (int k = 0; k < 3; ++k) c[k] = clamp[pixel[k] + sixteenthsToUnits(here.error[k] + ahead[k])];

      int32_t& cell = cache[cacheCell(c[0], c[1], c[2])];
      if (cell < 0) cell = int32_t(q.searchColor(uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])));
      const int32_t chosen = cell;
      index[x] = uint8_t(chosen);

      #pragma GCC unroll 3
      for (int k = 0; k < 3; ++k) {
        const int32_t err = c[k] - q.colormap[chosen][k];
        ahead[k] = 7 * err;
        next[x - dir].error[k] = behind[k] + 3 * err;
        behind[k] = under[k] + 5 * err;
        under[k] = err;
      }
    }
    // The cell under the last pixel is complete; the one past it is a margin.
    if (width != 0) {
      for (int k = 0; k < 3; ++k) next[x - dir].error[k] = behind[k];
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

// The same scan for a palette of one or two entries, with the chain from one pixel to the next
// cut short: everything that does not depend on the entry the pixel takes is worked out while
// the entry is found, and the entry only selects between two values made ready. With a
// brightness rule the entry of a colour outside the mixed cells is worked out, not looked up.
// The cache's answer for a colour, searching on a cell's first colour. Out of the scan's loop, so
// that the loop keeps its registers for the common way.
template <int BytesPerPixel>
[[gnu::noinline]] int32_t cachedEntry(TreeQuantizer<BytesPerPixel>& q, int32_t* cache, uint32_t c0, uint32_t c1,
                                      uint32_t c2) {
  int32_t& cell = cache[cacheCell(int(c0), int(c1), int(c2))];
  if (cell < 0) cell = int32_t(q.searchColor(uint8_t(c0), uint8_t(c1), uint8_t(c2)));
  return cell;
}

template <int BytesPerPixel, EntryRule Rule>
void ditherRowsTwoEntries(TreeQuantizer<BytesPerPixel>& q, const BrightnessRule& rule, int32_t* cache,
                          ErrorCell* rowA, ErrorCell* rowB) {
  // By the brightness rule both entries are gray: one value serves the three colour bytes.
  constexpr bool kGray = Rule != EntryRule::cacheOnly;
  const uint32_t flip = q.indexFlip;
  int32_t first[3], difference[3], sevenDifferences[3];
  for (int k = 0; k < 3; ++k) {
    first[k] = q.colormap[0][kGray ? 0 : k];
    difference[k] = q.colors > 1 ? q.colormap[1][kGray ? 0 : k] - first[k] : 0;
    sevenDifferences[k] = 7 * difference[k];
  }
  const auto entryByte = [&](const int32_t* perByte, int k) { return kGray ? perByte[0] : perByte[k]; };
  const int32_t mixedLow = rule.edge - 9;
  const ptrdiff_t width = ptrdiff_t(q.width);
  for (uint32_t y = 0; y < q.height; ++y) {
    const uint8_t* const source = q.pixels + size_t(y) * q.sourceStride;
    uint8_t* const index = q.indexBuffer + size_t(y) * q.indexStride;
    const bool even = (y & 1) == 0;
    const ptrdiff_t dir = even ? -1 : 1;
    // Here the rows hold each pixel's own error, not the sums for the row below: a pixel's sum
    // is gathered from the three above it -- 3/16 of the one the row before reached first, 5/16
    // of the one straight above, 1/16 of the one it reached after -- when it is needed. The
    // margins stay 0, as no pixel sits there.
    const ErrorCell* const above = (even ? rowB : rowA) + 1;
    ErrorCell* const errors = (even ? rowA : rowB) + 1;

    int32_t aheadFirst[3] = {0, 0, 0};  // 7/16 of the pixel before's error, had it taken entry 0
    int32_t second = 0;                 // all bits set when the pixel before took entry 1
    const ptrdiff_t end = even ? -1 : width;
    for (ptrdiff_t x = even ? width - 1 : 0; x != end; x += dir) {
      const uint8_t* const pixel = source + x * BytesPerPixel;
      uint32_t c[3];
      #pragma GCC unroll 3
      for (int k = 0; k < 3; ++k) {
        // sixteenthsToUnits(here + ahead), with the half unit added before the entry is known
        const int32_t here = 3 * above[x - dir].error[k] + 5 * above[x].error[k] + above[x + dir].error[k];
        const int32_t biasedFirst = here + 8 + aheadFirst[k];
        const int32_t biased = biasedFirst - (second & entryByte(sevenDifferences, k));
        c[k] = clampToByte(pixel[k] + biased / 16);
      }

      // The entry as a mask (all bits set for entry 1) rather than a branch: which entry a
      // dithered pixel takes is not predictable. By the rule it comes straight from the sign of
      // the sum's distance to the edge.
      const int32_t base = int32_t(((c[0] >> 2) + (c[1] >> 2) + (c[2] >> 2)) * 4);
      if (Rule != EntryRule::cacheOnly && uint32_t(base - mixedLow) >= 9) {
        const int32_t sum = int32_t(c[0] + c[1] + c[2]);
        const int32_t below = Rule == EntryRule::secondLighter ? rule.edge - 1 - sum : sum - rule.edge;
        second = -int32_t(uint32_t(below) >> 31);
      } else {
        second = -cachedEntry(q, cache, c[0], c[1], c[2]);
      }
      index[x] = uint8_t((uint32_t(second) & 1) ^ flip);

      #pragma GCC unroll 3
      for (int k = 0; k < 3; ++k) {
        const int32_t errFirst = int32_t(c[k]) - entryByte(first, k);
        aheadFirst[k] = 7 * errFirst;
        errors[x].error[k] = errFirst - (second & entryByte(difference, k));
      }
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

template <int BytesPerPixel>
bool TreeQuantizer<BytesPerPixel>::mapDithered() {
  DitherTables tables;
  if (!tables.obtain(width)) return false;
  ErrorCell* const rowA = tables.errorRows.get();
  ErrorCell* const rowB = rowA + size_t(width) + 2;
  int32_t* const cache = tables.colorCache.get();
  const uint8_t* const clamp = tables.clamp();
  if (colors > 2) {
    tables.emptyCache();
    ditherRows(*this, clamp, cache, rowA, rowB);
    return true;
  }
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
  if (rule.applies) {
    tables.emptyMixedCells(rule.edge);
  } else {
    tables.emptyCache();
  }
  if (!rule.applies) {
    ditherRowsTwoEntries<BytesPerPixel, EntryRule::cacheOnly>(*this, rule, cache, rowA, rowB);
  } else if (rule.secondIsDarker) {
    ditherRowsTwoEntries<BytesPerPixel, EntryRule::secondDarker>(*this, rule, cache, rowA, rowB);
  } else {
    ditherRowsTwoEntries<BytesPerPixel, EntryRule::secondLighter>(*this, rule, cache, rowA, rowB);
  }
  indicesFlipped = indexFlip != 0;
  return true;
}

template bool TreeQuantizer<3>::mapDithered();
template bool TreeQuantizer<4>::mapDithered();
