// Linked with -Wl,--wrap=mmap,--wrap=munmap: the filter's committed pages (platform/pages.cpp)
// pass through here, so that a test can refuse them and count the blocks still mapped.
#include <sys/mman.h>

#include <cerrno>
#include <cstddef>

#include "fault_control.h"

extern "C" {
void* __real_mmap(void* address, size_t length, int protection, int flags, int descriptor, off_t offset);
int __real_munmap(void* address, size_t length);

void* __wrap_mmap(void* address, size_t length, int protection, int flags, int descriptor, off_t offset) {
  if (faults::refuseAllocation("pages", length)) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  void* mapped = __real_mmap(address, length, protection, flags, descriptor, offset);
  if (mapped != MAP_FAILED) faults::countPages(+1);
  return mapped;
}

int __wrap_munmap(void* address, size_t length) {
  const int result = __real_munmap(address, length);
  if (result == 0) faults::countPages(-1);
  return result;
}
}
