// The palette: the rounded mean colour of every node that holds pixels, in post-order.
#include "imaging/quantizer/tree_quantizer.h"

namespace {

// Mean to nearest, halves upward; the only 64-bit divisions of a run.
inline uint8_t roundedMean(uint64_t total, uint32_t count) { return uint8_t((total + count / 2) / count); }

}  // namespace

template <int BytesPerPixel>
void TreeQuantizer<BytesPerPixel>::defineColormap(ColorNode* node) {
  for (uint32_t i = 0; i < 8; ++i) {
    if (node->census & (1u << i)) defineColormap(node->child[i]);
  }
  const uint32_t count = node->pixelCount;
  if (count == 0) return;
  uint8_t* entry = colormap[colors];
  entry[0] = roundedMean(node->totalRed, count);
  entry[1] = roundedMean(node->totalGreen, count);
  entry[2] = roundedMean(node->totalBlue, count);
  entry[3] = 255;
  node->quantizeError = colors;  // from now on the word is the node's colorNumber
  ++colors;
}

template void TreeQuantizer<3>::defineColormap(ColorNode*);
template void TreeQuantizer<4>::defineColormap(ColorNode*);
