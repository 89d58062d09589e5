// The test host: the callbacks of a host document with counts, so that tests see every buffer
// released exactly once, refusals at chosen calls, and a progress handler that records every
// report. Free of GoogleTest, so that the fuzz targets use it too.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/host_document.h"
#include "interface/host_records.h"
#include "refusal_plan.h"
#include "test_host.h"

namespace test_host {

// Counts of one kind of allocation callback, and the calls it refuses (answering none): for
// example refusals.arm({3}) refuses the third call from then on, refusals.arm({3, true}) the third
// and every later one.
struct CallbackCounts {
  std::atomic<uint64_t> calls{0};
  std::atomic<uint64_t> allocations{0};
  std::atomic<uint64_t> releases{0};
  std::atomic<uint64_t> nullReleases{0};
  faults::RefusalPlan refusals;
  // Counts from 0 and refuses nothing.
  void reset();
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
extern "C" void* countedAllocPixels(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t fourth);
extern "C" void countedFreePixels(void* pixels);

// memAlloc / memRealloc / memFree of memory saves, malloc-backed; sizes asked are kept.
CallbackCounts& memoryCounts();
std::vector<uint32_t> memoryRequests();
extern "C" void* countedMemAlloc(uint32_t size);
extern "C" void countedMemFree(void* block);
extern "C" void* countedMemRealloc(void* block, uint32_t size);

// The counted callbacks above, with host::hostProgress for progress.
const host::HostCallbacks& countingCallbacks();

// A host document with the counted callbacks.
class TestDocument : public host::HostDocument {
 public:
  explicit TestDocument(uint32_t formatId = 0, uint32_t frameCapacity = 0, uint32_t frameGrowBy = 1)
      : HostDocument(formatId, frameCapacity, frameGrowBy, countingCallbacks()) {}
};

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

// The calling thread's progress handler while alive: records the reports and answers 0 at the
// chosen report (1-based; 0 never stops), and at every report from the first that stopWhen picks.
class ProgressRecorder : public host::ProgressHandler {
 public:
  explicit ProgressRecorder(uint32_t stopAt = 0) : stopAt_(stopAt), scope_(*this) {}
  ProgressRecorder(const ProgressRecorder&) = delete;
  ProgressRecorder& operator=(const ProgressRecorder&) = delete;

  const std::vector<ProgressReport>& reports() const { return reports_; }
  std::vector<int32_t> positions() const;
  void stopAt(uint32_t report) { stopAt_ = report; }
  std::function<bool(const ProgressReport&)> stopWhen;

  uint8_t onProgress(const ProgressInfo& info) override;

 private:
  std::vector<ProgressReport> reports_;
  uint32_t stopAt_;
  bool stopped_ = false;
  host::ProgressScope scope_;  // last: installed once the rest is ready
};

}  // namespace test_host
