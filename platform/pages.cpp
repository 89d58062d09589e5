#include "platform/pages.h"

#if defined(_WIN32)
#include <windows.h>

namespace platform {

void* allocatePages(size_t size) {
  if (size == 0) return nullptr;
  return VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void releasePages(void* block) {
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace platform

#else
#include <sys/mman.h>

#include <cstdint>

namespace platform {
namespace {
// munmap needs the length, which VirtualFree does not: it is kept in a header in front of the
// block, 64 bytes so that the pixels keep a cache-line alignment.
constexpr size_t kHeaderBytes = 64;
// From this size on a block is worth backing with large pages where the system offers them on
// request: a 12-megapixel index buffer then takes six page faults instead of three thousand.
constexpr size_t kLargePageBytes = size_t(2) << 20;
}  // namespace

void* allocatePages(size_t size) {
  if (size == 0 || size > SIZE_MAX - kHeaderBytes) return nullptr;
  const size_t total = size + kHeaderBytes;
  void* mapped = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
#if defined(MADV_HUGEPAGE)
  if (total >= kLargePageBytes) madvise(mapped, total, MADV_HUGEPAGE);  // a hint; failure is harmless
#endif
  *static_cast<size_t*>(mapped) = total;
  return static_cast<unsigned char*>(mapped) + kHeaderBytes;
}

void releasePages(void* block) {
  if (block == nullptr) return;
  void* mapped = static_cast<unsigned char*>(block) - kHeaderBytes;
  munmap(mapped, *static_cast<size_t*>(mapped));
}

}  // namespace platform
#endif
