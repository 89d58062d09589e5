// Progress of one of the command's own long steps (decoding a picture, scaling it): the bar on
// standard error while it runs, and the stop after Ctrl-C, checked between rows.
#pragma once

#include <cstdint>
#include <string>

#include "host/cli/progress_bar.h"

namespace cli {

class StepProgress {
 public:
  // name is the file, for the message of a stop; message is what the bar says ("decoding").
  // A step of fewer than kBarPixels pixels draws no bar.
  StepProgress(const std::string& name, const char* message, uint64_t pixels, uint32_t rows);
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
  ProgressBar bar_;
};

}  // namespace cli
