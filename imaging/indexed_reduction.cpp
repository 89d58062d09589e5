#include "imaging/indexed_reduction.h"

#include <cstring>

#include "imaging/indexed_dither.h"
#include "imaging/nearest_entry.h"
#include "imaging/packed_pixels.h"
#include "imaging/palette_finish.h"
#include "imaging/quantizer/tree_quantizer.h"
#include "imaging/row_stride.h"

namespace {

using Entry = uint8_t[4];

// Where the source indices are and where their 8-bit results go.
struct IndexedImage {
  const uint8_t* pixels;
  int32_t width;
  int32_t height;
  uint32_t bitCount;
  uint8_t sourceAlignRows;
  uint64_t sourceStride;
  uint64_t indexStride;

  uint8_t indexAt(const uint8_t* row, int32_t x) const { return bitCount == 8 ? row[x] : nibbleAt(row, size_t(x)); }

  // Calls visit(source index) for every pixel in row order; row padding is skipped.
  template <typename Visit>
  void forEachIndex(Visit visit) const {
    const uint8_t* row = pixels;
    for (int32_t y = 0; y < height; ++y, row += sourceStride) {
      for (int32_t x = 0; x < width; ++x) visit(indexAt(row, x));
    }
  }

  // Writes map(source index) for every pixel; the padding of index rows is left alone.
  template <typename Map>
  void writeIndices(uint8_t* indexBuffer, Map map) const {
    const uint8_t* row = pixels;
    uint8_t* out = indexBuffer;
    for (int32_t y = 0; y < height; ++y, row += sourceStride, out += indexStride) {
      for (int32_t x = 0; x < width; ++x) out[x] = map(indexAt(row, x));
    }
  }
};

void setEntry(Entry& entry, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  entry[0] = b0;
  entry[1] = b1;
  entry[2] = b2;
  entry[3] = b3;
}

// A target of the first `copied` entries, of which the first entryCount are candidates.
DitherTarget ditherTarget(uint8_t* indexBuffer, const Entry* entries, size_t copied, int32_t entryCount,
                          uint8_t alignRows) {
  DitherTarget target;
  std::memset(target.entries, 0, sizeof target.entries);
  std::memcpy(target.entries, entries, sizeof(Entry) * copied);
  target.indexBuffer = indexBuffer;
  target.entryCount = entryCount;
  target.alignRows = alignRows;
  return target;
}

IndexedReduction reduceToTwo(const IndexedImage& image, const Entry* sourcePalette, uint8_t dither,
                             uint8_t* indexBuffer, Entry* result, uint8_t indexAlignRows) {
  setEntry(result[0], 255, 255, 255, 255);
  setEntry(result[1], 0, 0, 0, 255);
  if (dither) {
    DitherTarget target = ditherTarget(indexBuffer, result, 2, 2, indexAlignRows);
    const bool written =
        image.bitCount == 4
            ? target.ditherFrom4(image.pixels, image.width, image.height, sourcePalette, image.sourceAlignRows)
            : target.ditherFrom8(image.pixels, image.width, image.height, sourcePalette, image.sourceAlignRows);
    return written ? IndexedReduction::reduced : IndexedReduction::declined;
  }
  // Black below an integer mean of 127, white from there on.
  image.writeIndices(indexBuffer, [&](uint8_t i) {
    const Entry& e = sourcePalette[i];
    return uint8_t((e[0] + e[1] + e[2]) / 3 < 127 ? 1 : 0);
  });
  return IndexedReduction::reduced;
}

// The used colours in ascending order of their source index; answers how many.
uint32_t collectUsedColours(const IndexedImage& image, const Entry* sourcePalette, Entry* result) {
  bool used[256] = {};
  image.forEachIndex([&](uint8_t i) { used[i] = true; });
  uint32_t count = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    if (used[i]) std::memcpy(result[count++], sourcePalette[i], sizeof(Entry));
  }
  return count;
}

// Brings the count colours of result down to at most 16 with the tree quantizer, which sees them
// as one row of 4-byte pixels. Answers the number of colours left, or -1 when a node block could
// not be allocated.
int32_t quantizeColourList(Entry* result, uint32_t count) {
  Entry reduced[16];
  std::memcpy(reduced, result, sizeof reduced);
  uint8_t scratch[256];
  TreeQuantizer4 quantizer;
  quantizer.skipTransparent = 0;
  quantizer.width = count;
  quantizer.height = 1;
  quantizer.totalPixels = count;
  quantizer.sourceStride = 4 * count;
  quantizer.sourcePadding = 0;
  quantizer.indexStride = count;
  quantizer.indexPadding = 0;
  quantizer.indexBufferSize = count;
  quantizer.treeDepth = 8;
  quantizer.pixels = result[0];
  quantizer.dither = 0;
  quantizer.grayscale = 0;
  quantizer.progressHook = nullptr;
  quantizer.progressSteps = 0;
  quantizer.colormap = reduced;
  quantizer.indexBuffer = scratch;
  // Without a progress hook, classify and reduce answer false only when memory ran out.
  if (!quantizer.initialize(16, 8) || !quantizer.classify() || !quantizer.reduce(16)) return -1;
  quantizer.assign(16, 0, 0);
  quantizer.releasePool();
  std::memcpy(result, reduced, sizeof reduced);
  return int32_t(quantizer.colorCount);
}

// For every source index, the nearest of the first k result colours; the lowest index wins a tie.
void buildRemapTable(const Entry* sourcePalette, const Entry* result, int32_t k, uint8_t* remap) {
  for (int i = 0; i < 256; ++i) {
    const Entry& s = sourcePalette[i];
    remap[i] = uint8_t(nearestPaletteEntry(result, k, s[0], s[1], s[2]));
  }
}

IndexedReduction reduceToSixteen(const IndexedImage& image, const Entry* sourcePalette, uint8_t grayscale,
                                 uint8_t dither, uint8_t swapRedBlue, uint8_t* indexBuffer, Entry* result,
                                 uint8_t indexAlignRows) {
  const uint32_t count = collectUsedColours(image, sourcePalette, result);
  int32_t k = int32_t(count);
  if (count > 16) {
    k = quantizeColourList(result, count);
    if (k < 0) return IndexedReduction::failed;
  }
  uint8_t remap[256];
  buildRemapTable(sourcePalette, result, k, remap);
  if (dither) {
    DitherTarget target = ditherTarget(indexBuffer, result, 16, k, indexAlignRows);
    if (!target.ditherFrom8(image.pixels, image.width, image.height, sourcePalette, image.sourceAlignRows)) {
      return IndexedReduction::declined;
    }
  } else {
    image.writeIndices(indexBuffer, [&](uint8_t i) { return remap[i]; });
  }
  finishPalette(result, uint32_t(k), grayscale, swapRedBlue);
  return IndexedReduction::reduced;
}

}  // namespace

IndexedReduction reduceIndexed(const uint8_t* pixels, int32_t width, int32_t height, const uint8_t (*sourcePalette)[4],
                               uint32_t bitCount, uint32_t indexBits, uint8_t sourceAlignRows, uint8_t grayscale,
                               uint8_t dither, uint8_t swapRedBlue, uint8_t* indexBuffer, uint8_t (*resultPalette)[4],
                               uint8_t indexAlignRows) {
  if ((bitCount != 4 && bitCount != 8) || (indexBits != 1 && indexBits != 4)) return IndexedReduction::declined;
  if (indexBits == 4 && bitCount == 4) return IndexedReduction::declined;
  const uint64_t columns = width > 0 ? uint64_t(width) : 0;
  const IndexedImage image{pixels,
                           width,
                           height,
                           bitCount,
                           sourceAlignRows,
                           rowStride(columns, bitCount, sourceAlignRows != 0),
                           rowStride(columns, 8, indexAlignRows != 0)};
  if (indexBits == 1) return reduceToTwo(image, sourcePalette, dither, indexBuffer, resultPalette, indexAlignRows);
  return reduceToSixteen(image, sourcePalette, grayscale, dither, swapRedBlue, indexBuffer, resultPalette,
                         indexAlignRows);
}
