// assign: the palette, the two-colour gray rule and the undithered mappings of pixels to indices.
#include <cstring>
#include <optional>

#include "imaging/luma.h"
#include "imaging/quantizer/shallow_tally.h"
#include "imaging/quantizer/shallow_tree.h"
#include "imaging/quantizer/tree_quantizer.h"

namespace {

void setEntry(uint8_t* entry, uint8_t value) {
  entry[0] = entry[1] = entry[2] = value;
  entry[3] = 255;
}

}  // namespace

template <int BytesPerPixel>
void TreeQuantizer<BytesPerPixel>::applyGrayRuleFirstHalf(bool& darkFirst) {
  // The darker entry becomes black and the other white (entry 0 white on a tie). A single colour
  // is set against the middle gray level instead of an entry this run never wrote; with no
  // colour at all nothing is dark and nothing will be inverted.
  if (colors >= 2) {
    darkFirst = luma(colormap[0]) < luma(colormap[1]);
  } else if (colors == 1) {
    darkFirst = luma(colormap[0]) < 128;
  } else {
    darkFirst = false;
  }
  setEntry(colormap[darkFirst ? 0 : 1], 0);
  setEntry(colormap[darkFirst ? 1 : 0], 255);
}

template <int BytesPerPixel>
void TreeQuantizer<BytesPerPixel>::applyGrayRuleSecondHalf(bool darkFirst) {
  // White always ends at index 0 and black at 1; the indices follow, padding included.
  setEntry(colormap[0], 255);
  setEntry(colormap[1], 0);
  if (!darkFirst) return;
  const auto exchange = [](uint8_t* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) bytes[i] = bytes[i] == 0 ? 1 : 0;
  };
  if (!indicesFlipped) {
    exchange(indexBuffer, indexBufferSize);
    return;
  }
  for (uint32_t y = 0; y < height; ++y) exchange(indexBuffer + size_t(y) * indexStride + width, indexPadding);
}

template <int BytesPerPixel>
void TreeQuantizer<BytesPerPixel>::mapSearched() {
  const uint8_t* source = pixels;
  uint8_t* index = indexBuffer;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x, source += BytesPerPixel) {
      *index++ = uint8_t(searchColor(source[0], source[1], source[2]));
    }
    source += sourcePadding;
    index += indexPadding;
  }
}

// Where the plain mapping of each cell of a shallow tree ends: the palette index of the node that
// descent stops at, or -1 when that node holds no colour and each pixel is searched.
template <int BytesPerPixel>
void TreeQuantizer<BytesPerPixel>::fillCellIndices(const ShallowCodes& codes, int16_t* cellIndex) const {
  for (uint32_t cell = 0; cell < codes.cellCount(); ++cell) {
    const ShallowCodes::Colour colour = codes.colourOf(cell);
    const ColorNode* node = descend(colour.byte0, colour.byte1, colour.byte2);
    cellIndex[cell] = node->pixelCount != 0 ? int16_t(node->colorNumber()) : int16_t(-1);
  }
}

namespace {

// The index of a pixel whose classification recorded its cell: the cell's, or else searched for.
template <int BytesPerPixel>
uint8_t mappedCell(TreeQuantizer<BytesPerPixel>& q, const int16_t* cellIndex, uint8_t cell, const uint8_t* pixel) {
  const int32_t found = cellIndex[cell];
  return uint8_t((found >= 0 ? uint32_t(found) : q.searchColor(pixel[0], pixel[1], pixel[2])) ^ q.indexFlip);
}

constexpr uint32_t kRecordedCells = 1u << (3 * ShallowTally::kMostDepthRecorded);
static_assert(kRecordedCells <= 256, "recorded cells fit a byte");
constexpr uint16_t kSearchPair = 0xFFFF;
// Recorded cells are below kRecordedCells, so a pair of them keys a table of kRecordedCells^2
// entries (8 KB on the stack).
inline uint32_t pairKey(uint32_t first, uint32_t second) { return second * kRecordedCells + first; }

// The two indices of every pair of cells, keyed by pairKey, or kSearchPair where either is
// searched for. False when an index would read as kSearchPair.
bool fillCellPairs(const int16_t* cellIndex, uint32_t cells, uint8_t flip, uint16_t* pairs) {
  uint8_t single[kRecordedCells];
  for (uint32_t cell = 0; cell < cells; ++cell) {
    if (cellIndex[cell] >= 0 && (cellIndex[cell] ^ flip) == 0xFF) return false;
    single[cell] = uint8_t(cellIndex[cell] ^ flip);
  }
  for (uint32_t second = 0; second < cells; ++second) {
    for (uint32_t first = 0; first < cells; ++first) {
      const bool search = cellIndex[first] < 0 || cellIndex[second] < 0;
      pairs[pairKey(first, second)] = search ? kSearchPair : uint16_t(single[first] | single[second] << 8);
    }
  }
  return true;
}

}  // namespace

// The plain mapping of a run whose classification left each pixel's cell in its index byte, two
// pixels at a time through a table of cell pairs (half the loads and stores of one at a time); a
// pair with a cell to search for goes pixel by pixel.
template <int BytesPerPixel>
void TreeQuantizer<BytesPerPixel>::mapRecordedCells(const int16_t* cellIndex) {
  uint16_t pairs[kRecordedCells * kRecordedCells];
  const bool paired =
      depth <= ShallowTally::kMostDepthRecorded && fillCellPairs(cellIndex, 1u << (3 * depth), indexFlip, pairs);
  const uint8_t* source = pixels;
  uint8_t* row = indexBuffer;
  const size_t sourceRow = size_t(width) * BytesPerPixel + sourcePadding;
  for (uint32_t y = 0; y < height; ++y, source += sourceRow, row += indexStride) {
    uint32_t x = 0;
    if (paired) {
      for (; x + 2 <= width; x += 2) {
        const uint16_t pair = pairs[pairKey(row[x], row[x + 1])];
        if (pair != kSearchPair) {
          row[x] = uint8_t(pair);
          row[x + 1] = uint8_t(pair >> 8);
          continue;
        }
        for (uint32_t i = x; i < x + 2; ++i)
          row[i] = mappedCell(*this, cellIndex, row[i], source + size_t(i) * BytesPerPixel);
      }
    }
    // every pixel of a row without the table, the last of an odd row with it
    for (; x < width; ++x) row[x] = mappedCell(*this, cellIndex, row[x], source + size_t(x) * BytesPerPixel);
  }
  indicesFlipped = indexFlip != 0;
}

template <int BytesPerPixel>
void TreeQuantizer<BytesPerPixel>::mapPlain() {
  // Descent follows census bits only, so it never goes deeper than the classification did: in a
  // shallow tree a pixel's cell decides where it stops.
  const bool shallow = !pixelByPixelForTesting && depth >= 1 && depth <= kShallowDepth;
  std::optional<ShallowCodes> codes;
  int16_t cellIndex[kShallowCells];
  if (shallow) {
    codes.emplace(depth);
    fillCellIndices(*codes, cellIndex);
    if (cellsRecorded) return mapRecordedCells(cellIndex);
  }
  const uint8_t* source = pixels;
  uint8_t* index = indexBuffer;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x, source += BytesPerPixel) {
      int32_t found = -1;
      if (shallow) {
        found = cellIndex[codes->cell(source[0], source[1], source[2])];
      } else {
        const ColorNode* node = descend(source[0], source[1], source[2]);
        if (node->pixelCount != 0) found = int32_t(node->colorNumber());
      }
      // A pixel that classifyOpaque skipped may stop where no colour lives: search for it.
      *index++ = uint8_t((found >= 0 ? uint32_t(found) : searchColor(source[0], source[1], source[2])) ^ indexFlip);
    }
    source += sourcePadding;
    index += indexPadding;
  }
  indicesFlipped = indexFlip != 0;
}

template <int BytesPerPixel>
void TreeQuantizer<BytesPerPixel>::mapAllToZero() {
  uint8_t* index = indexBuffer;
  for (uint32_t y = 0; y < height; ++y, index += indexStride) std::memset(index, 0, width);
}

template <int BytesPerPixel>
void TreeQuantizer<BytesPerPixel>::assign(uint32_t maxColors, uint8_t ditherOn, uint8_t grayOn, VectorForm form) {
  if (root == nullptr) return;
  colors = 0;
  defineColormap(root);
  const bool grayRule = maxColors == 2 && grayOn != 0;
  bool darkFirst = false;
  if (grayRule) applyGrayRuleFirstHalf(darkFirst);
  colorCount = colors;
  indexFlip = grayRule && darkFirst && colors <= 2 ? 1 : 0;
  indicesFlipped = false;

  if (colors == 0) {
    mapAllToZero();  // nothing was classified, so no search can find an entry
  } else if (ditherOn == 0 || !mapDithered(form)) {
    if (grayRule) {
      mapPlain();
    } else {
      mapSearched();
    }
  }
  if (grayRule) applyGrayRuleSecondHalf(darkFirst);
}

template void TreeQuantizer<3>::assign(uint32_t, uint8_t, uint8_t, VectorForm);
template void TreeQuantizer<4>::assign(uint32_t, uint8_t, uint8_t, VectorForm);
