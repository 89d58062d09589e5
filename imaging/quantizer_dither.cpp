// Dithered mapping: a serpentine scan that diffuses each pixel's colour error to its neighbours
// (7, 3, 5 and 1 sixteenths), with colours looked up through a 64 x 64 x 64 cache.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/diffusion_rounding.h"
#include "imaging/tree_quantizer.h"

namespace {

constexpr size_t kCacheCells = 64 * 64 * 64;

// Error accumulators of one pixel position, one per colour byte, in sixteenths.
struct ErrorCell {
  int32_t error[3];
};

// The working tables of one mapping, released together whatever happens.
struct DitherTables {
  std::unique_ptr<int32_t[]> colorCache;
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
    std::memset(colorCache.get(), 0xFF, kCacheCells * sizeof(int32_t));  // every cell -1: empty
    std::memset(errorRows.get(), 0, 2 * rowCells * sizeof(ErrorCell));
    std::memset(clampTable.get(), 0, 256);
    for (int v = 0; v < 256; ++v) clampTable[256 + v] = uint8_t(v);
    std::memset(clampTable.get() + 512, 255, 256);
    return true;
  }
};

inline size_t cacheCell(int c0, int c1, int c2) { return size_t((c0 >> 2) * 4096 + (c1 >> 2) * 64 + (c2 >> 2)); }

}  // namespace

template <int BytesPerPixel>
bool TreeQuantizer<BytesPerPixel>::mapDithered() {
  DitherTables tables;
  if (!tables.obtain(width)) return false;
  const size_t rowCells = size_t(width) + 2;
  ErrorCell* const rowA = tables.errorRows.get();
  ErrorCell* const rowB = rowA + rowCells;
  const uint8_t* const clamp = tables.clampTable.get() + 256;  // clamp[v] for v from -256 to 511
  int32_t* const cache = tables.colorCache.get();

  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* const source = pixels + size_t(y) * sourceStride;
    uint8_t* const index = indexBuffer + size_t(y) * indexStride;
    // Even rows, row 0 first, run right to left, read row B and pass into A; odd rows the reverse.
    const bool even = (y & 1) == 0;
    const ptrdiff_t dir = even ? -1 : 1;
    ErrorCell* const cur = even ? rowB : rowA;
    ErrorCell* const next = even ? rowA : rowB;
    // Margin cells are never read; clearing them keeps their sums from growing with the height.
    next[0] = ErrorCell{};
    next[rowCells - 1] = ErrorCell{};

    // The 7 sixteenths for the next pixel of the row stay in registers instead of its cell; after
    // the last pixel they would land in the margin, which is never read.
    int32_t ahead[3] = {0, 0, 0};
    size_t x = even ? size_t(width) - 1 : 0;
    for (uint32_t n = 0; n < width; ++n, x += size_t(dir)) {
      const uint8_t* const pixel = source + x * BytesPerPixel;
      ErrorCell* const here = cur + x + 1;
      ErrorCell* const below = next + x + 1;
      int c[3];
      for (int k = 0; k < 3; ++k) c[k] = clamp[pixel[k] + sixteenthsToUnits(here->error[k] + ahead[k])];

      int32_t& cell = cache[cacheCell(c[0], c[1], c[2])];
      if (cell < 0) cell = int32_t(searchColor(uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])));
      const int32_t chosen = cell;
      index[x] = uint8_t(chosen);

      const uint8_t* const entry = colormap[chosen];
      for (int k = 0; k < 3; ++k) {
        const int32_t err = c[k] - entry[k];
        here->error[k] = 0;
        ahead[k] = 7 * err;
        below[-dir].error[k] += 3 * err;
        below->error[k] += 5 * err;
        below[dir].error[k] += err;
      }
    }
  }
  return true;
}

template bool TreeQuantizer<3>::mapDithered();
template bool TreeQuantizer<4>::mapDithered();
