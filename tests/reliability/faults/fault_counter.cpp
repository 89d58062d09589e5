/*
 * Keeps the process-wide state behind the C counter functions: wrapped allocations ask the plan
 * whether to fail, and arming restarts the plan and clears the recorded kind but leaves the page
 * balance running.
 */
#include <atomic>

#include "fault_control.h"
#include "refusal_plan.h"

namespace {

faults::RefusalPlan plan;
std::atomic<const char*> firstRefused{""};
std::atomic<int64_t> pagesInUse{0};

}  // namespace

namespace faults {

bool refuseAllocation(const char* kind, size_t bytes) {
  if (!plan.refuses(bytes)) return false;
  // Later refusals raise the total past 1, so the first kind stays recorded.
  if (plan.refused() == 1) firstRefused = kind;
  return true;
}

void countPages(int change) { pagesInUse += change; }

}  // namespace faults

extern "C" void LorqFaultsArm(uint64_t chosen, uint8_t everyOneAfter) {
  firstRefused = "";
  plan.arm({chosen, everyOneAfter != 0});
}

extern "C" uint64_t LorqFaultsAllocations() { return plan.counted(); }
extern "C" uint64_t LorqFaultsRefusals() { return plan.refused(); }
extern "C" const char* LorqFaultsFirstRefused() { return firstRefused; }
extern "C" int64_t LorqFaultsPagesInUse() { return pagesInUse; }
