// A small source image, its index buffer and palette, wired into a TreeQuantizer for one run.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/quantizer/tree_quantizer.h"

namespace quantizer_test {

struct Rgba {
  uint8_t red, green, blue, alpha;
};

// Pixels held by a node and every child it still has (through set census bits).
inline uint64_t pixelsBelow(const ColorNode* node) {
  uint64_t total = node->pixelCount;
  for (int i = 0; i < 8; ++i)
    if (node->census & (1 << i)) total += pixelsBelow(node->child[i]);
  return total;
}

constexpr Rgba gray(uint8_t level) { return {level, level, level, 255}; }

// Source rows of width pixels of BytesPerPixel bytes followed by sourcePadding bytes of 0xEE,
// index rows of width bytes followed by indexPadding bytes, every index byte set to indexFill.
template <int BytesPerPixel>
struct QuantizerImage {
  std::vector<uint8_t> source;
  std::vector<uint8_t> indices;
  uint8_t palette[256][4];
  TreeQuantizer<BytesPerPixel> quantizer;

  QuantizerImage(uint32_t width, uint32_t height, const std::vector<Rgba>& pixels, uint32_t sourcePadding = 0,
                 uint32_t indexPadding = 0, uint8_t indexFill = 0xAB) {
    std::memset(palette, 0x5A, sizeof palette);
    const uint32_t sourceStride = width * BytesPerPixel + sourcePadding;
    const uint32_t indexStride = width + indexPadding;
    source.assign(size_t(sourceStride) * height, 0xEE);
    indices.assign(size_t(indexStride) * height, indexFill);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const Rgba& p = pixels[size_t(y) * width + x];
        uint8_t* out = &source[size_t(y) * sourceStride + size_t(x) * BytesPerPixel];
        out[0] = p.red;
        out[1] = p.green;
        out[2] = p.blue;
        if (BytesPerPixel == 4) out[3] = p.alpha;
      }
    }
    TreeQuantizer<BytesPerPixel>& q = quantizer;
    q.width = width;
    q.height = height;
    q.totalPixels = width * height;
    q.sourceStride = sourceStride;
    q.sourcePadding = sourcePadding;
    q.indexStride = indexStride;
    q.indexPadding = indexPadding;
    q.indexBufferSize = indexStride * height;
    q.pixels = source.data();
    q.colormap = palette;
    q.indexBuffer = indices.data();
  }

  // initialize, classify (classifyOpaque when skipTransparent is set), reduce and assign.
  bool run(uint32_t maxColors, uint32_t treeDepth = 0, uint8_t dither = 0, uint8_t grayscale = 0,
           VectorForm form = processorVectorForm()) {
    TreeQuantizer<BytesPerPixel>& q = quantizer;
    q.treeDepth = treeDepth;
    q.dither = dither;
    q.grayscale = grayscale;
    if (!q.initialize(maxColors, treeDepth)) return false;
    bool classified = false;
    if constexpr (BytesPerPixel == 4) {
      classified = q.skipTransparent ? q.classifyOpaque(form) : q.classify(form);
    } else {
      classified = q.classify(form);
    }
    if (!classified || !q.reduce(maxColors)) return false;
    q.assign(maxColors, dither, grayscale, form);
    return true;
  }

  uint8_t index(uint32_t x, uint32_t y) const { return indices[size_t(y) * quantizer.indexStride + x]; }
  std::vector<uint8_t> row(uint32_t y) const {
    const uint8_t* start = &indices[size_t(y) * quantizer.indexStride];
    return std::vector<uint8_t>(start, start + quantizer.width);
  }
  std::vector<uint8_t> entry(uint32_t n) const { return {palette[n][0], palette[n][1], palette[n][2], palette[n][3]}; }
};

// One row of pixels.
inline std::vector<Rgba> row(std::initializer_list<Rgba> pixels) { return pixels; }

}  // namespace quantizer_test
