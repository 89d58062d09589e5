/*
 * Routes the global forms of new and delete defined below through malloc and free, with one
 * counter deciding which request is refused. The guard object resets and arms the shared counter
 * on construction and disarms it on destruction, so guards must not overlap.
 */
#include "failing_allocations.h"

#include <cstdlib>
#include <new>

namespace {

bool gArmed = false;
int gCount = 0;
int gFailAt = 0;
bool gRefused = false;

bool refuseThisOne() {
  if (!gArmed) return false;
  // The count moves on past the chosen number, so later requests succeed again.
  if (++gCount != gFailAt) return false;
  gRefused = true;
  return true;
}

void* allocateOrNone(size_t size) {
  if (refuseThisOne()) return nullptr;
  // malloc(0) may answer null, which the throwing forms would take for a failure.
  return std::malloc(size == 0 ? 1 : size);
}

void* allocateOrThrow(size_t size) {
  void* block = allocateOrNone(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

namespace failing_allocations {

FailNthAllocation::FailNthAllocation(int n) {
  gCount = 0;
  gFailAt = n;
  gRefused = false;
  gArmed = true;
}

FailNthAllocation::~FailNthAllocation() { gArmed = false; }

bool FailNthAllocation::refused() const { return gRefused; }

}  // namespace failing_allocations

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
