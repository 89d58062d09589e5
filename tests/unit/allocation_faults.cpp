/*
 * Replaces the global operator new and delete so that a test can make chosen allocations fail
 * under two independent rules. The counted rule refuses the nth allocation of whatever form, and
 * the sized rule refuses non-throwing array allocations of one exact size. Each guard object fills
 * in its rule's global record when built and only clears the armed flag when destroyed.
 */
#include "allocation_faults.h"

#include <cstdlib>
#include <new>

namespace {

// One armed failure of each kind at a time; tests run on one thread.
struct SizedFailure {
  bool armed = false;
  size_t bytes = 0;
  int spared = 0;
  int refused = 0;
} gSized;

struct CountedFailure {
  bool armed = false;
  int count = 0;
  int failAt = 0;
  bool refused = false;
} gCounted;

bool refuseCounted() {
  // Nothing is counted while disarmed. The comparison is for equality, so a single allocation
  // fails: with failAt 2, the first and third succeed.
  if (!gCounted.armed || ++gCounted.count != gCounted.failAt) return false;
  gCounted.refused = true;
  return true;
}

bool refuseSized(size_t size) {
  if (!gSized.armed || size != gSized.bytes) return false;
  // With spared 1 the first allocation of this size goes through, and each later one is refused
  // until the rule is disarmed.
  if (gSized.spared > 0) {
    --gSized.spared;
    return false;
  }
  ++gSized.refused;
  return true;
}

void* allocateOrNone(size_t size) {
  if (refuseCounted()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* allocateOrThrow(size_t size) {
  void* block = allocateOrNone(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

namespace allocation_faults {

FailNothrowArrays::FailNothrowArrays(size_t bytes, int spared) { gSized = {true, bytes, spared, 0}; }
FailNothrowArrays::~FailNothrowArrays() { gSized.armed = false; }
int FailNothrowArrays::refused() const { return gSized.refused; }

FailNthAllocation::FailNthAllocation(int n) { gCounted = {true, 0, n, false}; }
FailNthAllocation::~FailNthAllocation() { gCounted.armed = false; }
bool FailNthAllocation::refused() const { return gCounted.refused; }

}  // namespace allocation_faults

void* operator new(size_t size) { return allocateOrThrow(size); }
void* operator new[](size_t size) { return allocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocateOrNone(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  // Asked before the counted rule, so an allocation refused here does not advance gCounted.count.
  if (refuseSized(size)) return nullptr;
  return allocateOrNone(size);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
