/*
 * Checks for a stop before each bar update, so an interrupted step throws instead of drawing.
 */
#include "host/cli/step_progress.h"

#include "host/cli/exit_status.h"
#include "host/cli/interrupt.h"

namespace cli {

StepProgress::StepProgress(const std::string& name, const char* message, uint64_t pixels, uint32_t rows, BusyStep* busy)
    : name_(name), message_(message), rows_(rows), busy_(busy), bar_(pixels >= kBarPixels && progressBarsWanted()) {}

void StepProgress::advance(uint32_t rowsDone) {
  checkStop();
  if (busy_ != nullptr) {
    busy_->counted();
    // Dropped after the first call, so the step is told only once.
    busy_ = nullptr;
  }
  // Capped because the bar takes a signed position.
  bar_.show(message_, rows_, int32_t(rowsDone > INT32_MAX ? INT32_MAX : rowsDone));
}

void StepProgress::checkStop() const {
  if (interrupted()) throw Failure(ExitStatus::stopped, name_ + ": stopped");
}

}  // namespace cli
