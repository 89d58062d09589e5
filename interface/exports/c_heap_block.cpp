#include "interface/exports/c_heap_block.h"

#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <malloc.h>
#define LORQ_C_HEAP_KNOWS_SIZES 1
#elif defined(__GLIBC__)
#include <malloc.h>
#define LORQ_C_HEAP_KNOWS_SIZES 1
#endif

namespace {

constexpr size_t kLargestBlock = 0xFFFFFFFFu;  // the stream's capacities are 32-bit

#if defined(LORQ_C_HEAP_KNOWS_SIZES)
size_t usableSize(void* block) {
#if defined(_WIN32)
  return _msize(block);
#else
  return malloc_usable_size(block);
#endif
}

// The Windows heap copies a large block on every growth, with a byte-wise copy under Wine:
// a new block, one fast copy and a release cost no more there. Elsewhere realloc may grow in place.
void* moveToLargerBlock(void* block, size_t used, size_t size) {
#if defined(_WIN32)
  void* grown = std::malloc(size);
  if (grown == nullptr) return nullptr;
  std::memcpy(grown, block, used);
  std::free(block);
  return grown;
#else
  (void)used;
  return std::realloc(block, size);
#endif
}
#endif

}  // namespace

extern "C" void* cHeapAllocate(uint32_t size) { return std::malloc(size); }

extern "C" void* cHeapReallocate(void* block, uint32_t size) {
#if defined(LORQ_C_HEAP_KNOWS_SIZES)
  if (block == nullptr) return std::malloc(size);
  const size_t usable = usableSize(block);
  if (size <= usable) return block;
  const size_t doubled = usable < kLargestBlock / 2 ? usable * 2 : kLargestBlock;
  if (doubled > size) {
    void* grown = moveToLargerBlock(block, usable, doubled);
    if (grown != nullptr) return grown;
  }
  return moveToLargerBlock(block, usable, size);
#else
  return std::realloc(block, size);
#endif
}

extern "C" void cHeapRelease(void* block) {
  if (block != nullptr) std::free(block);
}

void* cHeapTrim(void* block, uint32_t size) {
#if defined(LORQ_C_HEAP_KNOWS_SIZES)
  if (block == nullptr || size == 0 || usableSize(block) <= size) return block;
  void* trimmed = std::realloc(block, size);
  return trimmed != nullptr ? trimmed : block;
#else
  (void)size;
  return block;
#endif
}
