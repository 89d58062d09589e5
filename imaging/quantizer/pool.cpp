// The node pool: nodes are handed out in order from blocks of 2048 and freed only block by block.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "imaging/quantizer/tree_quantizer.h"

namespace {

// Block allocations still allowed before the test hook makes them fail; negative: no limit. Atomic
// so that runs on several threads only ever read it safely (tests set it from one thread).
std::atomic<int> allocationsBeforeFailure{-1};

NodeBlock* allocateNodeBlock() {
  const int left = allocationsBeforeFailure.load(std::memory_order_relaxed);
  if (left == 0) return nullptr;
  if (left > 0) allocationsBeforeFailure.store(left - 1, std::memory_order_relaxed);
  return static_cast<NodeBlock*>(std::malloc(sizeof(NodeBlock)));
}

}  // namespace

void setNodeBlockAllocationFailureForTesting(int afterBlocks) {
  allocationsBeforeFailure.store(afterBlocks, std::memory_order_relaxed);
}

template <int BytesPerPixel>
ColorNode* TreeQuantizer<BytesPerPixel>::takeNode() {
  if (freeNodes == 0) {
    NodeBlock* block = allocateNodeBlock();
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
    std::free(blocks);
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
