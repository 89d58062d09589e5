// Progress of one of the command's own long steps (decoding a picture, scaling it): the bar on
// standard error while it runs, and the stop after Ctrl-C, checked between rows.
#pragma once

#include <cstdint>
#include <string>

#include "host/cli/progress_bar.h"
#include "host/cli/stop_guard.h"

namespace cli {

class StepProgress {
 public:
  // name is the file, for the message of a stop; message is what the bar says ("decoding").
  // A step of fewer than kBarPixels pixels draws no bar.
  // Nothing is drawn before the first advance. busy, if any, is told once rows are counted.
  StepProgress(const std::string& name, const char* message, uint64_t pixels, uint32_t rows, BusyStep* busy = nullptr);
  StepProgress(const StepProgress&) = delete;
  StepProgress& operator=(const StepProgress&) = delete;

  // rows of the step are done. Throws Failure (stopped) once Ctrl-C was pressed.
  void advance(uint32_t rowsDone);
  // Throws Failure (stopped) once Ctrl-C was pressed.
  void checkStop() const;

  static constexpr uint64_t kBarPixels = 1000000;

 private:
  std::string name_;
  const char* message_;
  uint32_t rows_;
  BusyStep* busy_;
  ProgressBar bar_;
};

}  // namespace cli
