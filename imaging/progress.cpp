/*
 * Spaces progress reports by image size and hands them to the host callback through one reused
 * record.
 */
#include "imaging/progress.h"

#include <cmath>

uint32_t progressStepCount(uint32_t pixelCount) {
  if (pixelCount < 90000) return 0;
  const uint32_t k = static_cast<uint32_t>(std::sqrt(double(pixelCount - 90000)) * 0.009);
  // The smallest nonzero answer, 2, is first reached at 139383 pixels.
  return k < 2 ? 0 : k;
}

uint32_t progressInterval(ProgressFn progress, uint32_t width, uint32_t height) {
  if (progress == nullptr) return 0;
  const uint32_t pixels = width * height;  // an unsigned 32-bit product, as the hosts compute it
  const uint32_t steps = progressStepCount(pixels);
  if (steps == 0 || width == 0) return 0;
  // 1000 x 1000 gives 8 steps of 125000 pixels, hence 125 rows; a width above the step gives 0.
  return (pixels / steps) / width;
}

ProgressReporter::ProgressReporter(ProgressFn callback, uint32_t progressData, uint32_t total, const char* message)
    : callback_(callback) {
  if (callback == nullptr) return;
  info_.emplace();
  info_->total = total;
  info_->position = -1;
  info_->progressData = progressData;
  info_->flag = 1;
  info_->message.assign(message);
}

uint8_t ProgressReporter::report(int32_t position) {
  // Must come before info_ is dereferenced, which is empty without a callback.
  if (callback_ == nullptr) return 1;
  info_->position = position;
  return callback_(&*info_);
}
