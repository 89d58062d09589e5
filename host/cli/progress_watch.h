// What lorq does with each progress report of one filter call: draws the bar and, once Ctrl-C was
// pressed, answers 0 so that the filter stops. Lives for the call, like the ProgressRecorder that
// the host callback reports to.
#pragma once

#include <cstdint>

#include "host/cli/progress_bar.h"
#include "host/host_callbacks.h"

namespace cli {

class ProgressWatch {
 public:
  ProgressWatch();
  ProgressWatch(const ProgressWatch&) = delete;
  ProgressWatch& operator=(const ProgressWatch&) = delete;

 private:
  static void onReport(const host::ProgressReport& report, void* context);
  host::ProgressRecorder recorder_;
  ProgressBar bar_;
  uint64_t reports_ = 0;
  uint64_t raiseAt_ = 0;
};

}  // namespace cli
