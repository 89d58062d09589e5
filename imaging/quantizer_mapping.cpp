// assign: the palette, the two-colour gray rule and the undithered mappings of pixels to indices.
#include <cstring>

#include "imaging/luma.h"
#include "imaging/tree_quantizer.h"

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
  for (uint32_t i = 0; i < indexBufferSize; ++i) indexBuffer[i] = indexBuffer[i] == 0 ? 1 : 0;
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

template <int BytesPerPixel>
void TreeQuantizer<BytesPerPixel>::mapPlain() {
  const uint8_t* source = pixels;
  uint8_t* index = indexBuffer;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x, source += BytesPerPixel) {
      const ColorNode* node = descend(source[0], source[1], source[2]);
      // A pixel that classifyOpaque skipped may stop where no colour lives: search for it.
      *index++ = node->pixelCount != 0 ? uint8_t(node->colorNumber())
                                       : uint8_t(searchColor(source[0], source[1], source[2]));
    }
    source += sourcePadding;
    index += indexPadding;
  }
}

template <int BytesPerPixel>
void TreeQuantizer<BytesPerPixel>::mapAllToZero() {
  uint8_t* index = indexBuffer;
  for (uint32_t y = 0; y < height; ++y, index += indexStride) std::memset(index, 0, width);
}

template <int BytesPerPixel>
void TreeQuantizer<BytesPerPixel>::assign(uint32_t maxColors, uint8_t ditherOn, uint8_t grayOn) {
  if (root == nullptr) return;
  colors = 0;
  defineColormap(root);
  const bool grayRule = maxColors == 2 && grayOn != 0;
  bool darkFirst = false;
  if (grayRule) applyGrayRuleFirstHalf(darkFirst);
  colorCount = colors;

  if (colors == 0) {
    mapAllToZero();  // nothing was classified, so no search can find an entry
  } else if (ditherOn == 0 || !mapDithered()) {
    if (grayRule) {
      mapPlain();
    } else {
      mapSearched();
    }
  }
  if (grayRule) applyGrayRuleSecondHalf(darkFirst);
}

template void TreeQuantizer<3>::assign(uint32_t, uint8_t, uint8_t);
template void TreeQuantizer<4>::assign(uint32_t, uint8_t, uint8_t);
