// Linked with -Wl,--wrap for the C heap functions and the four forms of operator new (see
// CMakeLists.txt): every heap allocation of the filter passes through here and may be refused.
// Releases are not wrapped: the real functions release what the real allocators gave.
#include <cstddef>
#include <new>

#include "fault_control.h"

// The mangled names of operator new take the spelling of size_t: unsigned long ("m") on 64-bit
// Linux, unsigned int ("j") on 32-bit.
#if __SIZEOF_SIZE_T__ == __SIZEOF_LONG__
#define LORQ_SIZE_T_CODE "m"
#else
#define LORQ_SIZE_T_CODE "j"
#endif
#define LORQ_NEW_SYMBOL(prefix, form) prefix "_Zn" form LORQ_SIZE_T_CODE
#define LORQ_NOTHROW "RKSt9nothrow_t"

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);

void* __wrap_malloc(size_t size) { return faults::refuseAllocation("malloc", size) ? nullptr : __real_malloc(size); }

void* __wrap_calloc(size_t count, size_t size) {
  return faults::refuseAllocation("calloc", count * size) ? nullptr : __real_calloc(count, size);
}

void* __wrap_realloc(void* block, size_t size) {
  return faults::refuseAllocation("realloc", size) ? nullptr : __real_realloc(block, size);
}
}

void* realNew(size_t size) __asm__(LORQ_NEW_SYMBOL("__real_", "w"));
void* realNewArray(size_t size) __asm__(LORQ_NEW_SYMBOL("__real_", "a"));
void* realNewNothrow(size_t size, const std::nothrow_t&) __asm__(LORQ_NEW_SYMBOL("__real_", "w") LORQ_NOTHROW);
void* realNewArrayNothrow(size_t size, const std::nothrow_t&) __asm__(LORQ_NEW_SYMBOL("__real_", "a") LORQ_NOTHROW);

void* wrappedNew(size_t size) __asm__(LORQ_NEW_SYMBOL("__wrap_", "w"));
void* wrappedNewArray(size_t size) __asm__(LORQ_NEW_SYMBOL("__wrap_", "a"));
void* wrappedNewNothrow(size_t size, const std::nothrow_t&) noexcept
    __asm__(LORQ_NEW_SYMBOL("__wrap_", "w") LORQ_NOTHROW);
void* wrappedNewArrayNothrow(size_t size, const std::nothrow_t&) noexcept
    __asm__(LORQ_NEW_SYMBOL("__wrap_", "a") LORQ_NOTHROW);

void* wrappedNew(size_t size) {
  if (faults::refuseAllocation("operator new", size)) throw std::bad_alloc();
  return realNew(size);
}

void* wrappedNewArray(size_t size) {
  if (faults::refuseAllocation("operator new[]", size)) throw std::bad_alloc();
  return realNewArray(size);
}

void* wrappedNewNothrow(size_t size, const std::nothrow_t& tag) noexcept {
  return faults::refuseAllocation("operator new (nothrow)", size) ? nullptr : realNewNothrow(size, tag);
}

void* wrappedNewArrayNothrow(size_t size, const std::nothrow_t& tag) noexcept {
  return faults::refuseAllocation("operator new[] (nothrow)", size) ? nullptr : realNewArrayNothrow(size, tag);
}
