// The progress bar on standard error: one line redrawn in place while the filter reports, cleared
// when the work ends. Shown only when standard error is a terminal.
#pragma once

#include <cstdint>
#include <string>

namespace cli {

class ProgressBar {
 public:
  explicit ProgressBar(bool enabled);
  ~ProgressBar();  // clears a line left drawn
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // One report: position -1 starts a piece of work, -2 ends it, otherwise the point reached of
  // total.
  void show(const std::string& message, uint32_t total, int32_t position);

 private:
  void draw(const std::string& message, int percent);
  void clear();
  bool enabled_;
  bool drawn_ = false;
  int lastPercent_ = -1;
  std::string lastMessage_;
};

// Whether standard error is a terminal.
bool standardErrorIsTerminal();

// Whether bars are drawn: standard error is a terminal and no conversions run side by side (-j),
// whose bars would overwrite each other.
bool progressBarsWanted();
void allowProgressBars(bool allowed);

}  // namespace cli
