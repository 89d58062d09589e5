// The host callbacks a document hands to the filter: pixel buffers, memory-save blocks and
// progress. Each keeps counts so that tests can see every buffer released exactly once, and each
// can be told to fail at a chosen call.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "interface/host_records.h"

namespace host {

// Counts of one kind of allocation callback. failAt = n makes the n-th call (1-based) answer none;
// failFrom = n makes every call from the n-th on answer none. 0 disables either.
struct CallbackCounts {
  std::atomic<uint64_t> calls{0};
  std::atomic<uint64_t> allocations{0};
  std::atomic<uint64_t> releases{0};
  std::atomic<uint64_t> nullReleases{0};
  std::atomic<uint64_t> failAt{0};
  std::atomic<uint64_t> failFrom{0};
  void reset();
  bool shouldFail(uint64_t call) const;
  int64_t outstanding() const { return int64_t(allocations) - int64_t(releases); }
};

// allocPixels / freePixels: malloc-backed width x height x bpp buffers. The last request is kept.
CallbackCounts& pixelCounts();
struct PixelRequest {
  uint32_t width, height, bitsPerPixel, fourth;
};
PixelRequest lastPixelRequest();
// A cap on one buffer's size in bytes (0: none): bigger requests answer none, like a host that
// refuses absurd sizes.
void setPixelBudget(uint64_t bytes);
extern "C" void* hostAllocPixels(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t fourth);
extern "C" void hostFreePixels(void* pixels);

// memAlloc / memRealloc / memFree of memory saves, malloc-backed; sizes asked are kept.
CallbackCounts& memoryCounts();
std::vector<uint32_t> memoryRequests();
extern "C" void* hostMemAlloc(uint32_t size);
extern "C" void hostMemFree(void* block);
extern "C" void* hostMemRealloc(void* block, uint32_t size);

// One progress report as the host saw it.
struct ProgressReport {
  uint32_t total;
  int32_t position;
  uint32_t progressData;
  uint8_t flag;
  std::string message;
  bool operator==(const ProgressReport& o) const {
    return total == o.total && position == o.position && progressData == o.progressData && flag == o.flag &&
           message == o.message;
  }
};

// Records the reports made on this thread while it is installed, and answers 0 at the chosen
// report (1-based; 0 never stops). The callback is hostProgress.
class ProgressRecorder {
 public:
  explicit ProgressRecorder(uint32_t stopAt = 0);
  ~ProgressRecorder();
  ProgressRecorder(const ProgressRecorder&) = delete;
  ProgressRecorder& operator=(const ProgressRecorder&) = delete;

  const std::vector<ProgressReport>& reports() const { return reports_; }
  std::vector<int32_t> positions() const;
  void stopAt(uint32_t report) { stopAt_ = report; }
  // Answers 0 to every report from now on, e.g. after an interrupt.
  void stopNow() { stopNow_ = true; }
  // Called for every report, before the answer is chosen; used by progress bars.
  void (*onReport)(const ProgressReport&, void* context) = nullptr;
  void* context = nullptr;

  uint8_t record(const ProgressInfo& info);

 private:
  std::vector<ProgressReport> reports_;
  uint32_t stopAt_;
  std::atomic<bool> stopNow_{false};
  ProgressRecorder* previous_;
};
extern "C" uint8_t hostProgress(ProgressInfo* info);

}  // namespace host
