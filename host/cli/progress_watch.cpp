#include "host/cli/progress_watch.h"

#include <csignal>
#include <cstdlib>

#include "host/cli/interrupt.h"

namespace cli {
namespace {

// LORQ_TEST_INTERRUPT_AT_REPORT=n makes lorq send itself SIGINT at the n-th report of a call: the
// tests' way to press Ctrl-C at a known point of the work.
uint64_t interruptReportForTests() {
  const char* value = std::getenv("LORQ_TEST_INTERRUPT_AT_REPORT");
  return value ? std::strtoull(value, nullptr, 10) : 0;
}

}  // namespace

ProgressWatch::ProgressWatch() : bar_(progressBarsWanted()), raiseAt_(interruptReportForTests()), scope_(*this) {}

uint8_t ProgressWatch::onProgress(const ProgressInfo& info) {
  if (++reports_ == raiseAt_) std::raise(SIGINT);
  bar_.show(info.message.c_str() ? info.message.c_str() : "", info.total, info.position);
  // The flag stays set once raised: every report from then on is answered 0.
  return interrupted() ? 0 : 1;
}

}  // namespace cli
