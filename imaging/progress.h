// Progress reports to the host: one ProgressInfo per piece of work and the spacing rule shared by
// loads, saves and the colour reduction.
#pragma once

#include <cstdint>
#include <optional>

#include "interface/host_records.h"

// How many reports a loop over pixelCount pixels should make: 0 below 90000 pixels, else
// sqrt(n - 90000) * 0.009 truncated, or 0 when that is below 2.
uint32_t progressStepCount(uint32_t pixelCount);

// Rows between reports of a loop over the rows of a width x height image (0: no reports).
uint32_t progressInterval(ProgressFn progress, uint32_t width, uint32_t height);

// One piece of work's ProgressInfo and the host's callback. Without a callback nothing is
// reported, every report answers 1 (go on), and there is no ProgressInfo: its message is a block
// of the heap that only the host reads, and the calls without a callback are the short ones.
class ProgressReporter {
 public:
  ProgressReporter(ProgressFn callback, uint32_t progressData, uint32_t total, const char* message);
  // Sets the position and reports; answers the host's byte (0 asks to stop).
  uint8_t report(int32_t position);
  void setMessage(const char* message) {
    if (info_) info_->message.assign(message);
  }
  void setTotal(uint32_t total) {
    if (info_) info_->total = total;
  }
  bool active() const { return callback_ != nullptr; }
  // None without a callback.
  ProgressInfo* info() { return info_ ? &*info_ : nullptr; }

 private:
  ProgressFn callback_;
  std::optional<ProgressInfo> info_;
};
