/*
 * Keeps a decode within the pixel limit and lets Ctrl-C end it, with failures that name the
 * picture. A decoder calls begin with the header's size before it allocates, then rowsDone as rows
 * come out; checkStop serves where no rows are counted.
 */
#include "host/cli/picture_reader.h"

#include "host/cli/exit_status.h"
#include "host/cli/interrupt.h"

namespace cli {

void checkPixelLimit(const std::string& name, uint64_t width, uint64_t height, uint64_t maxPixels) {
  if (maxPixels == 0 || width * height <= maxPixels) return;
  // A limit of 16000000 reads "16 megapixels", 1500000 reads "1500000 pixels".
  const std::string limit = maxPixels % 1000000 == 0 ? std::to_string(maxPixels / 1000000) + " megapixels"
                                                     : std::to_string(maxPixels) + " pixels";
  throw Failure(ExitStatus::unsupported, name + ": " + std::to_string(width) + " x " + std::to_string(height) +
                                             " pixels is more than the limit of " + limit +
                                             " (raise it with --max-pixels)");
}

// Returns the failure rather than throwing it; the caller throws.
Failure claimsMoreThanHeld(const std::string& name, uint64_t width, uint64_t height, uint64_t held, uint64_t needed) {
  return Failure(ExitStatus::notWellFormed, name + ": the header claims " + std::to_string(width) + " x " +
                                                std::to_string(height) + " pixels but the file holds " +
                                                std::to_string(held) + " bytes (it needs " + std::to_string(needed) +
                                                "): it is cut short or damaged");
}

void DecodeContext::checkSize(uint64_t width, uint64_t height) const {
  // The limit comes first, so a refused size never reaches the stop guard.
  checkPixelLimit(name_, width, height, maxPixels_);
  guardWorkOf(width * height);
}

void DecodeContext::begin(uint32_t width, uint32_t height) {
  checkSize(width, height);
  // Replaces the progress of an earlier begin, if there was one.
  progress_.reset(new StepProgress(name_, "decoding", uint64_t(width) * height, height, &busy_));
}

void DecodeContext::rowsDone(uint32_t rows) {
  if (progress_) {
    progress_->advance(rows);
  } else {
    // Without a begin there is no progress to advance, but Ctrl-C must still end the decode.
    checkStop();
  }
}

void DecodeContext::checkStop() const {
  if (interrupted()) throw Failure(ExitStatus::stopped, name_ + ": stopped");
}

}  // namespace cli
