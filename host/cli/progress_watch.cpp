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

ProgressWatch::ProgressWatch() : bar_(progressBarsWanted()), raiseAt_(interruptReportForTests()) {
  recorder_.onReport = &ProgressWatch::onReport;
  recorder_.context = this;
}

void ProgressWatch::onReport(const host::ProgressReport& report, void* context) {
  ProgressWatch& watch = *static_cast<ProgressWatch*>(context);
  if (++watch.reports_ == watch.raiseAt_) std::raise(SIGINT);
  if (interrupted()) watch.recorder_.stopNow();
  watch.bar_.show(report.message, report.total, report.position);
}

}  // namespace cli
