#include "interface/exports/c_heap_block.h"

#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <malloc.h>
#endif

#if defined(_WIN32)
namespace {

constexpr size_t kLargestBlock = 0xFFFFFFFFu;  // the stream's capacities are 32-bit

// The Windows heap copies a large block on every growth, with a byte-wise copy under Wine: a
// new block, one fast copy and a release cost no more there.
void* moveToLargerBlock(void* block, size_t used, size_t size) {
  void* grown = std::malloc(size);
  if (grown == nullptr) return nullptr;
  std::memcpy(grown, block, used);
  std::free(block);
  return grown;
}

}  // namespace

extern "C" void* cHeapReallocate(void* block, uint32_t size) {
  if (block == nullptr) return std::malloc(size);
  const size_t usable = _msize(block);
  if (size <= usable) return block;
  const size_t doubled = usable < kLargestBlock / 2 ? usable * 2 : kLargestBlock;
  if (doubled > size) {
    void* grown = moveToLargerBlock(block, usable, doubled);
    if (grown != nullptr) return grown;
  }
  return moveToLargerBlock(block, usable, size);
}

extern "C" void* cHeapReserve(void* block, uint32_t size) {
  if (block == nullptr) return block;
  const size_t usable = _msize(block);
  if (size <= usable) return block;
  void* grown = moveToLargerBlock(block, usable, size);
  return grown != nullptr ? grown : block;
}

void* cHeapTrim(void* block, uint32_t size) {
  if (block == nullptr || size == 0 || _msize(block) <= size) return block;
  void* trimmed = std::realloc(block, size);
  return trimmed != nullptr ? trimmed : block;
}

#else
// The C library's realloc grows a block in place where it can, and a large one without copying
// (by remapping its pages): the stream's own steps cost nothing worth saving, and a block
// doubled and cut back would take fresh pages on every save.
extern "C" void* cHeapReallocate(void* block, uint32_t size) { return std::realloc(block, size); }

extern "C" void* cHeapReserve(void* block, uint32_t) { return block; }

void* cHeapTrim(void* block, uint32_t) { return block; }
#endif

extern "C" void* cHeapAllocate(uint32_t size) { return std::malloc(size); }

extern "C" void cHeapRelease(void* block) {
  if (block != nullptr) std::free(block);
}
