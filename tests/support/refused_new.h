// In a test program that links lorq_refused_new, the global operator new and delete are replaced
// (all through malloc and free), so that a test can refuse allocations made in its own process --
// the filter's core linked into a unit test -- by the rule of refusal_plan.h. While a RefusedNew
// lives, every form of operator new is counted by its plan; a refused throwing form throws
// std::bad_alloc, a refused non-throwing one answers none. One at a time; tests run on one thread.
#pragma once

#include <cstdint>

#include "refusal_plan.h"

namespace faults {

class RefusedNew {
 public:
  explicit RefusedNew(Refusal refusal);
  ~RefusedNew();
  RefusedNew(const RefusedNew&) = delete;
  RefusedNew& operator=(const RefusedNew&) = delete;
  // Allocations refused so far.
  uint64_t refused() const;
};

}  // namespace faults
