// Which allocations a test refuses: the one rule behind every way the tests make an allocation
// fail -- the test host's callbacks (test_host.h), operator new in a unit test program
// (refused_new.h) and the allocation functions of the fault-injection module
// (tests/reliability/faults). Allocations are counted from 1 after arm as they come (only those of
// `size` bytes when a size is given); the `first` one counted is refused, and with `onward` every
// one after it too. Disarmed (first 0) it still counts, and refuses nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace faults {

struct Refusal {
  uint64_t first = 0;  // 0: nothing is refused
  bool onward = false;
  size_t size = 0;  // 0: allocations of every size count
};

class RefusalPlan {
 public:
  // Counts from 0 again. Not to be called while allocations are being counted on other threads.
  void arm(Refusal refusal) {
    first_ = 0;  // nothing is refused while the counts are reset
    counted_ = 0;
    refused_ = 0;
    onward_ = refusal.onward;
    size_ = refusal.size;
    first_ = refusal.first;
  }
  void disarm() { arm(Refusal{}); }

  // Counts an allocation of `bytes` (when it is of the size counted); true when it is refused.
  bool refuses(size_t bytes) {
    const size_t size = size_;
    if (size != 0 && bytes != size) return false;
    const uint64_t n = ++counted_;
    const uint64_t first = first_;
    if (first == 0 || n < first || (n > first && !onward_)) return false;
    ++refused_;
    return true;
  }

  // Allocations counted, and refused, since the last arm.
  uint64_t counted() const { return counted_; }
  uint64_t refused() const { return refused_; }

 private:
  std::atomic<uint64_t> first_{0};
  std::atomic<bool> onward_{false};
  std::atomic<size_t> size_{0};
  std::atomic<uint64_t> counted_{0};
  std::atomic<uint64_t> refused_{0};
};

}  // namespace faults
