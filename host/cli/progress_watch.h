// What lorq does with each progress report of one filter call: draws the bar and, once Ctrl-C was
// pressed, answers 0 so that the filter stops. Lives for the call, as the calling thread's progress
// handler.
#pragma once

#include <cstdint>

#include "host/cli/progress_bar.h"
#include "host/host_callbacks.h"

namespace cli {

class ProgressWatch : public host::ProgressHandler {
 public:
  ProgressWatch();
  ProgressWatch(const ProgressWatch&) = delete;
  ProgressWatch& operator=(const ProgressWatch&) = delete;

  uint8_t onProgress(const ProgressInfo& info) override;

 private:
  ProgressBar bar_;
  uint64_t reports_ = 0;
  uint64_t raiseAt_ = 0;
  host::ProgressScope scope_;  // last: installed once the rest is ready
};

}  // namespace cli
