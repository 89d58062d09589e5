// The allocation counter of the fault-injection builds: lorq_faults (the module linked with every
// allocation function of the filter wrapped) and test programs that wrap only the page calls.
// Every allocation the filter makes -- C heap, operator new, pages -- is counted from 1 after
// LorqFaultsArm; the chosen one is refused (none, or std::bad_alloc for the throwing new), and
// with `onward` every one after it too: the rule of tests/support/refusal_plan.h.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(LORQ_FAULTS_EXPORTS)
#define LORQ_FAULTS_API __attribute__((visibility("default")))
#else
#define LORQ_FAULTS_API
#endif

extern "C" {
// Starts counting from 0; failAt 0 refuses nothing.
LORQ_FAULTS_API void LorqFaultsArm(uint64_t failAt, uint8_t onward);
// Allocations counted, and refused, since the last LorqFaultsArm.
LORQ_FAULTS_API uint64_t LorqFaultsAllocations();
LORQ_FAULTS_API uint64_t LorqFaultsRefusals();
// What the first refused allocation was ("malloc", "operator new[] (nothrow)", "pages", ...),
// or "" when none was refused.
LORQ_FAULTS_API const char* LorqFaultsFirstRefused();
// Page blocks the filter mapped minus those it unmapped, over the whole run of the program.
LORQ_FAULTS_API int64_t LorqFaultsPagesInUse();

typedef void (*LorqFaultsArmFn)(uint64_t, uint8_t);
typedef uint64_t (*LorqFaultsCountFn)();
typedef const char* (*LorqFaultsKindFn)();
typedef int64_t (*LorqFaultsPagesFn)();
}

namespace faults {

// Counts one allocation of the given kind and size; true when it is to be refused.
bool refuseAllocation(const char* kind, size_t bytes);
// Records a page block mapped (+1) or unmapped (-1).
void countPages(int change);

}  // namespace faults
