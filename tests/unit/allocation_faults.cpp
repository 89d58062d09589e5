#include "allocation_faults.h"

#include <cstdlib>
#include <new>

namespace {

// One armed failure at a time; tests run on one thread.
size_t gFailBytes = 0;
bool gArmed = false;
int gSpared = 0;
int gRefused = 0;

void* allocateOrThrow(size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

bool refuse(size_t size) {
  if (!gArmed || size != gFailBytes) return false;
  if (gSpared > 0) {
    --gSpared;
    return false;
  }
  ++gRefused;
  return true;
}

}  // namespace

namespace allocation_faults {

FailNothrowArrays::FailNothrowArrays(size_t bytes, int spared) {
  gFailBytes = bytes;
  gSpared = spared;
  gRefused = 0;
  gArmed = true;
}

FailNothrowArrays::~FailNothrowArrays() { gArmed = false; }

int FailNothrowArrays::refused() const { return gRefused; }

}  // namespace allocation_faults

void* operator new(size_t size) { return allocateOrThrow(size); }
void* operator new[](size_t size) { return allocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  if (refuse(size)) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
