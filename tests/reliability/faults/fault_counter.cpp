#include <atomic>

#include "fault_control.h"

namespace {

std::atomic<uint64_t> failAt{0};
std::atomic<bool> onward{false};
std::atomic<uint64_t> counted{0};
std::atomic<uint64_t> refused{0};
std::atomic<const char*> firstRefused{""};
std::atomic<int64_t> pagesInUse{0};

}  // namespace

namespace faults {

bool refuseAllocation(const char* kind) {
  const uint64_t n = ++counted;
  const uint64_t chosen = failAt;
  if (chosen == 0 || n < chosen || (n > chosen && !onward)) return false;
  if (refused++ == 0) firstRefused = kind;
  return true;
}

void countPages(int change) { pagesInUse += change; }

}  // namespace faults

extern "C" void LorqFaultsArm(uint64_t chosen, uint8_t everyOneAfter) {
  failAt = 0;  // nothing is refused while the counts are reset
  counted = 0;
  refused = 0;
  firstRefused = "";
  onward = everyOneAfter != 0;
  failAt = chosen;
}

extern "C" uint64_t LorqFaultsAllocations() { return counted; }
extern "C" uint64_t LorqFaultsRefusals() { return refused; }
extern "C" const char* LorqFaultsFirstRefused() { return firstRefused; }
extern "C" int64_t LorqFaultsPagesInUse() { return pagesInUse; }
