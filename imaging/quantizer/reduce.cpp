// Reduction: passes over the tree, each merging the nodes whose quantizeError is at or under the
// smallest one met in the pass before, until at most maxColors nodes hold pixels.
#include "imaging/quantizer/tree_quantizer.h"

template <int BytesPerPixel>
void TreeQuantizer<BytesPerPixel>::reduceNode(ColorNode* node) {
  for (uint32_t i = 0; i < 8; ++i) {
    if (node->census & (1u << i)) reduceNode(node->child[i]);
  }
  // The order matters: a node pruned now is still counted and still lowers nextThreshold, and its
  // parent, visited after it, counts with the pixels it just received.
  if (node->pixelCount != 0) ++colors;
  if (node->quantizeError < nextThreshold) nextThreshold = node->quantizeError;
  if (node->quantizeError <= pruningThreshold) pruneChild(node);
}

template <int BytesPerPixel>
bool TreeQuantizer<BytesPerPixel>::reduce(uint32_t maxColors) {
  if (root == nullptr) return false;
  if (maxColors == 0) maxColors = 1;  // 0 would never end on an image with pixels
  const int32_t span = int32_t(colors - maxColors);
  nextThreshold = 1;
  if (span <= 0 && progressHook != nullptr) progressHook(progressContext, 100, 100);  // answer ignored
  const int32_t passStep = span / 100;

  for (uint32_t pass = 0; colors > maxColors; ++pass) {
    if (progressHook != nullptr && passStep != 0 && pass % uint32_t(passStep) == 0) {
      if (progressHook(progressContext, 100, 30 + pass * 70 / uint32_t(span)) == 0) return false;
    }
    pruningThreshold = nextThreshold;
    nextThreshold = root->quantizeError - 1;
    colors = 0;
    reduceNode(root);
  }
  return true;
}

template void TreeQuantizer<3>::reduceNode(ColorNode*);
template void TreeQuantizer<4>::reduceNode(ColorNode*);
template bool TreeQuantizer<3>::reduce(uint32_t);
template bool TreeQuantizer<4>::reduce(uint32_t);
