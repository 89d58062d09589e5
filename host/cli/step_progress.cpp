#include "host/cli/step_progress.h"

#include "host/cli/exit_status.h"
#include "host/cli/interrupt.h"

namespace cli {

StepProgress::StepProgress(const std::string& name, const char* message, uint64_t pixels, uint32_t rows)
    : name_(name), message_(message), rows_(rows), bar_(pixels >= kBarPixels && progressBarsWanted()) {
  bar_.show(message_, rows_, -1);
}

void StepProgress::advance(uint32_t rowsDone) {
  checkStop();
  bar_.show(message_, rows_, int32_t(rowsDone > INT32_MAX ? INT32_MAX : rowsDone));
}

void StepProgress::checkStop() const {
  if (interrupted()) throw Failure(ExitStatus::stopped, name_ + ": stopped");
}

}  // namespace cli
