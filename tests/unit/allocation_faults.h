// A test program that links allocation_faults.cpp has its global operator new and delete
// replaced (all through malloc and free), so that a test can make chosen non-throwing array
// allocations -- the ones the engine and the containers check -- answer none.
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

}  // namespace allocation_faults
