// Merging nodes into their parents: the building block of the node-limit merge and of reduce.
#include "imaging/quantizer/tree_quantizer.h"

template <int BytesPerPixel>
void TreeQuantizer<BytesPerPixel>::pruneChild(ColorNode* node) {
  // The node keeps its place in the parent's child array and in its block; only its census bit
  // goes, so no later walk enters it. Its quantizeError is not passed on.
  ColorNode* parent = node->parent;
  parent->census &= uint8_t(~(1u << node->id));
  parent->pixelCount += node->pixelCount;
  parent->totalRed += node->totalRed;
  parent->totalGreen += node->totalGreen;
  parent->totalBlue += node->totalBlue;
  --nodeCount;
}

template <int BytesPerPixel>
void TreeQuantizer<BytesPerPixel>::pruneLevel(ColorNode* node) {
  for (uint32_t i = 0; i < 8; ++i) {
    if (node->census & (1u << i)) pruneLevel(node->child[i]);
  }
  if (node != root && node->level == depth) pruneChild(node);
}

template void TreeQuantizer<3>::pruneChild(ColorNode*);
template void TreeQuantizer<4>::pruneChild(ColorNode*);
template void TreeQuantizer<3>::pruneLevel(ColorNode*);
template void TreeQuantizer<4>::pruneLevel(ColorNode*);
