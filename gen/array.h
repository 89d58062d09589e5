// Growable arrays of one-byte elements whose layout the host shares: a virtual table (in the
// platform's object model, interface/object_model), four 32-bit counters and the data pointer.
// Growth is exact (a block of precisely the size asked for), and a failed allocation throws
// gen::genlib_out_of_memory leaving the old block and count in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "gen/errors.h"
#include "interface/object_model/object_model.h"

namespace gen {
class base_array;
template <typename T>
class array;
}  // namespace gen
LORQ_MICROSOFT_CLASS(gen::base_array, void, ".?AVbase_array@gen@@")
LORQ_MICROSOFT_CLASS(gen::array<char>, gen::base_array, ".?AV?$array@D@gen@@")
LORQ_MICROSOFT_CLASS(gen::array<unsigned char>, gen::base_array, ".?AV?$array@E@gen@@")

namespace gen {

class base_array LORQ_BOUNDARY_ROOT(base_array) {
 public:
  base_array(uint32_t firstCapacity, uint32_t growthStep)
      : count(0), capacity(0), initialCapacity(firstCapacity), growBy(growthStep) {}
  LORQ_VIRTUAL ~base_array() {}

  uint32_t count;
  uint32_t capacity;
  uint32_t initialCapacity;
  uint32_t growBy;  // kept for the host; every array here is made with 32 and nothing reads it
};

template <typename T>
class array : public object_model::Derived<array<T>, base_array> {
  static_assert(sizeof(T) == 1, "the shared arrays hold one-byte elements");
  using base = object_model::Derived<array<T>, base_array>;

 public:
  using value_type = T;
  using compare_fn = int (*)(const T* element, const T* value);

  array(uint32_t firstCapacity, uint32_t growthStep) : base(firstCapacity, growthStep), data(nullptr) {
    if (firstCapacity != 0) {
      data = allocate(firstCapacity);
      this->capacity = firstCapacity;
    }
  }
  ~array() LORQ_OVERRIDE { delete[] data; }

  array(const array&) = delete;
  array& operator=(const array&) = delete;

  // Grows to exactly n elements when n exceeds the capacity; otherwise only cuts count to n.
  void reserve(uint32_t n) {
    if (n > this->capacity) {
      T* block = allocate(n);
      if (this->count != 0) std::memcpy(block, data, this->count);
      delete[] data;
      data = block;
      this->capacity = n;
    } else if (n < this->count) {
      this->count = n;
    }
  }

  // Index of the first element for which compare answers 0, or -1.
  LORQ_VIRTUAL int32_t find(const T* value, compare_fn compare) const {
    for (uint32_t i = 0; i < this->count; ++i) {
      if (compare(data + i, value) == 0) return static_cast<int32_t>(i);
    }
    return -1;
  }

  T* data;

 protected:
  // An array without a block, for a move that takes another's: allocates (and throws) nothing.
  array(uint32_t firstCapacity, uint32_t growthStep, std::nullptr_t) noexcept
      : base(firstCapacity, growthStep), data(nullptr) {}

  static T* allocate(uint32_t n) {
    T* block = new (std::nothrow) T[n];
    if (block == nullptr) throw genlib_out_of_memory();
    return block;
  }
};

}  // namespace gen
