// The module's own operator new and delete on Windows, which keep the last large blocks released
// for the next requests they fit. The Windows heap gives back the pages of a freed block of 64 KB
// and more at once (Wine's does so too), so a block of that size made and freed in every call --
// the quantizer's node block of 229 KB, the error rows of a dithered strip -- costs committing the
// pages again, a page fault on each one touched and the release: under Wine some 15 us each way,
// nearly half of a 72 x 28 logo's save. A kept block is the same C heap block as before, handed
// out again without a word to the heap; every other request goes to malloc and free as the
// library's own operators do, so blocks a host deletes (the frames and their arrays) are what they
// always were. Only the module has these: a program that links the filter's code directly keeps
// its run-time's operators.
#if defined(_WIN32)
#include "platform/kept_heap_blocks.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Blocks of this size up to the largest kept; smaller ones the heap keeps well itself.
constexpr size_t kSmallestKept = size_t(64) << 10;
constexpr size_t kLargestKept = size_t(1) << 20;
constexpr int kKeptBlocks = 2;  // the node block and a row buffer of the same call

std::atomic<void*> kept[kKeptBlocks];
// Cleared when the module is unloaded: blocks released after that go straight to free.
std::atomic<bool> keeping{true};

bool worthKeeping(size_t usable) { return usable >= kSmallestKept && usable <= kLargestKept; }

// A kept block of at least size bytes, at most twice as large, or none. A kept block that does
// not fit goes back to its place (or to free when another took the place meanwhile).
void* takeKept(size_t size) {
  if (size < kSmallestKept / 2 || size > kLargestKept) return nullptr;
  for (std::atomic<void*>& slot : kept) {
    void* block = slot.exchange(nullptr, std::memory_order_acq_rel);
    if (block == nullptr) continue;
    const size_t usable = _msize(block);
    if (size <= usable && usable - size <= size) return block;
    void* empty = nullptr;
    if (!slot.compare_exchange_strong(empty, block, std::memory_order_acq_rel)) std::free(block);
  }
  return nullptr;
}

// Keeps a released block of a size worth keeping when a place is free; answers whether it did.
bool keep(void* block, size_t usable) {
  if (!worthKeeping(usable) || !keeping.load(std::memory_order_acquire)) return false;
  for (std::atomic<void*>& slot : kept) {
    void* empty = nullptr;
    if (slot.compare_exchange_strong(empty, block, std::memory_order_acq_rel)) return true;
  }
  return false;
}

struct KeptBlocksRelease {
  ~KeptBlocksRelease() {
    keeping.store(false, std::memory_order_release);
    platform::releaseKeptHeapBlocks();
  }
} keptBlocksRelease;

void* allocate(size_t size) noexcept {
  if (void* block = takeKept(size)) return block;
  return std::malloc(size == 0 ? 1 : size);
}

// As the library's operator new: the new-handler until it gives up, then bad_alloc.
void* allocateOrThrow(size_t size) {
  for (;;) {
    if (void* block = allocate(size)) return block;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* allocateOrNone(size_t size) noexcept {
  try {
    return allocateOrThrow(size);
  } catch (...) {
    return nullptr;
  }
}

void release(void* block) noexcept {
  if (block != nullptr && !keep(block, _msize(block))) std::free(block);
}

// The size a sized delete names is the request's: a smaller one is no block worth keeping.
void releaseSized(void* block, size_t size) noexcept {
  if (size < kSmallestKept / 2) {
    std::free(block);
    return;
  }
  release(block);
}

}  // namespace

void platform::releaseKeptHeapBlocks() {
  for (std::atomic<void*>& slot : kept) std::free(slot.exchange(nullptr, std::memory_order_acq_rel));
}

void* operator new(size_t size) { return allocateOrThrow(size); }
void* operator new[](size_t size) { return allocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocateOrNone(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocateOrNone(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, size_t size) noexcept { releaseSized(block, size); }
void operator delete[](void* block, size_t size) noexcept { releaseSized(block, size); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
#endif
