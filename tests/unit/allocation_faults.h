// A test program that links allocation_faults.cpp has its global operator new and delete
// replaced (all through malloc and free), so that a test can make chosen allocations fail:
// non-throwing array allocations of one size (the ones the engine and the containers check), or
// the n-th allocation of a piece of work whatever form of new it uses (the throwing forms then
// throw std::bad_alloc, the non-throwing ones answer none). Tests run on one thread.
#pragma once

#include <cstddef>

namespace allocation_faults {

// While alive, non-throwing array allocations of exactly `bytes` bytes fail, after the first
// `spared` of them have succeeded.
class FailNothrowArrays {
 public:
  explicit FailNothrowArrays(size_t bytes, int spared = 0);
  ~FailNothrowArrays();
  FailNothrowArrays(const FailNothrowArrays&) = delete;
  FailNothrowArrays& operator=(const FailNothrowArrays&) = delete;
  // How many allocations were refused so far.
  int refused() const;
};

// While alive, counts the allocations made and refuses the n-th (1-based).
class FailNthAllocation {
 public:
  explicit FailNthAllocation(int n);
  ~FailNthAllocation();
  FailNthAllocation(const FailNthAllocation&) = delete;
  FailNthAllocation& operator=(const FailNthAllocation&) = delete;
  // Whether the n-th allocation came and was refused.
  bool refused() const;
};

}  // namespace allocation_faults
