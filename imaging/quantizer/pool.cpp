// The node pool: nodes are handed out in order from blocks of 2048 and freed only block by block.
#include <cstdio>
#include <new>

#include "imaging/quantizer/tree_quantizer.h"

template <int BytesPerPixel>
ColorNode* TreeQuantizer<BytesPerPixel>::takeNode() {
  if (freeNodes == 0) {
    NodeBlock* block = new (std::nothrow) NodeBlock;
    if (block == nullptr) {
      // The run fails instead of ending the host's process: the message is still written, and
      // the pool goes at once so that the caller holds no half-built tree.
      std::fputs("Unable to quantize image, Memory allocation failed\n", stderr);
      allocationFailed = true;
      releasePool();
      return nullptr;
    }
    block->link = blocks;
    blocks = block;
    nextNode = block->nodes;
    freeNodes = kNodesPerBlock;
  }
  ColorNode* node = nextNode++;
  --freeNodes;
  ++nodeCount;
  return node;
}

template <int BytesPerPixel>
void TreeQuantizer<BytesPerPixel>::releasePool() {
  while (blocks != nullptr) {
    NodeBlock* older = blocks->link;
    delete blocks;
    blocks = older;
  }
  root = nullptr;
  nextNode = nullptr;
  freeNodes = 0;
  nodeCount = 0;
}

template ColorNode* TreeQuantizer<3>::takeNode();
template ColorNode* TreeQuantizer<4>::takeNode();
template void TreeQuantizer<3>::releasePool();
template void TreeQuantizer<4>::releasePool();
