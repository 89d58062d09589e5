/*
 * Replaces the program's global operator new and delete so that one shared plan decides which
 * allocations fail. Each form of new ends in allocateOrNone, which asks the plan before calling
 * malloc; the throwing forms turn its null into std::bad_alloc. RefusedNew arms the plan when
 * built and disarms it when destroyed.
 */
#include "refused_new.h"

#include <cstdlib>
#include <new>

namespace {

faults::RefusalPlan plan;

void* allocateOrNone(size_t size) {
  if (plan.refuses(size)) return nullptr;
  // malloc(0) may return null, which would pass for a refusal, so a request for no bytes asks for
  // one.
  return std::malloc(size == 0 ? 1 : size);
}

void* allocateOrThrow(size_t size) {
  void* block = allocateOrNone(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

namespace faults {

RefusedNew::RefusedNew(Refusal refusal) { plan.arm(refusal); }
RefusedNew::~RefusedNew() { plan.disarm(); }
uint64_t RefusedNew::refused() const { return plan.refused(); }

}  // namespace faults

void* operator new(size_t size) { return allocateOrThrow(size); }
void* operator new[](size_t size) { return allocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocateOrNone(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocateOrNone(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
