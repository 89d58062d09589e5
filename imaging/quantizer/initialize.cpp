// Start of a run: tree depth, error weights per level, the root and the squares table.
#include "imaging/quantizer/tree_quantizer.h"

namespace {

// Depth 2 + i for the first threshold that maxColors does not exceed.
constexpr uint32_t kDepthThresholds[6] = {4, 16, 64, 256, 1024, 4294967295u};

uint32_t chooseDepth(uint32_t maxColors, uint32_t requestedDepth) {
  if (requestedDepth >= 2) return requestedDepth > 8 ? 8 : requestedDepth;
  uint32_t i = 0;
  while (maxColors > kDepthThresholds[i]) ++i;
  return i + 2;
}

uint32_t significantBits(uint32_t value) {
  uint32_t bits = 0;
  for (; value != 0; value >>= 1) ++bits;
  return bits;
}

}  // namespace

template <int BytesPerPixel>
bool TreeQuantizer<BytesPerPixel>::initialize(uint32_t maxColors, uint32_t requestedDepth) {
  releasePool();
  allocationFailed = false;
  depth = chooseDepth(maxColors, requestedDepth);

  // Weights halve per level and start so high that totalPixels x 2^shift[1] stays below 2^31:
  // no quantizeError can overflow 32 bits.
  const int32_t s = 32 - int32_t(significantBits(totalPixels));
  for (uint32_t level = 0; level < 9; ++level) {
    const int32_t exponent = s - int32_t(level);
    shift[level] = level <= depth && exponent > 0 ? uint32_t(exponent) : 0;
  }

  root = takeNode();
  if (root == nullptr) return false;
  *root = ColorNode{};
  root->parent = root;
  root->midRed = root->midGreen = root->midBlue = 128;
  root->quantizeError = 4294967295u;  // the largest value: no pass ever prunes the root

  colors = 0;
  for (int32_t j = -255; j <= 255; ++j) squares[j + 255] = uint32_t(j * j);
  return true;
}

template bool TreeQuantizer<3>::initialize(uint32_t, uint32_t);
template bool TreeQuantizer<4>::initialize(uint32_t, uint32_t);
