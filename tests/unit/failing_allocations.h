// A test program that links failing_allocations.cpp has its global operator new and delete
// replaced (through malloc and free), so that a test can make the n-th allocation of a piece of
// work fail, whichever form of new it uses: the throwing forms throw std::bad_alloc and the
// non-throwing forms answer none. Tests run on one thread.
#pragma once

namespace failing_allocations {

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

}  // namespace failing_allocations
