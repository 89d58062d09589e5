#include "host/host_callbacks.h"

#include <cstdlib>
#include <mutex>

namespace host {

void CallbackCounts::reset() {
  calls = 0;
  allocations = 0;
  releases = 0;
  nullReleases = 0;
  failAt = 0;
  failFrom = 0;
}

bool CallbackCounts::shouldFail(uint64_t call) const {
  const uint64_t at = failAt, from = failFrom;
  return (at != 0 && call == at) || (from != 0 && call >= from);
}

namespace {

CallbackCounts pixels;
CallbackCounts memory;
std::atomic<uint64_t> pixelBudget{0};
std::mutex requestsMutex;
PixelRequest lastRequest{};
std::vector<uint32_t> memoryRequestLog;
thread_local ProgressRecorder* currentRecorder = nullptr;

}  // namespace

CallbackCounts& pixelCounts() { return pixels; }
CallbackCounts& memoryCounts() { return memory; }

PixelRequest lastPixelRequest() {
  std::lock_guard<std::mutex> lock(requestsMutex);
  return lastRequest;
}

void setPixelBudget(uint64_t bytes) { pixelBudget = bytes; }

extern "C" void* hostAllocPixels(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t fourth) {
  const uint64_t call = ++pixels.calls;
  {
    std::lock_guard<std::mutex> lock(requestsMutex);
    lastRequest = {width, height, bitsPerPixel, fourth};
  }
  const uint64_t bytes = (uint64_t(width) * height * bitsPerPixel + 7) / 8;
  const uint64_t budget = pixelBudget;
  if (pixels.shouldFail(call) || (budget != 0 && bytes > budget) || bytes > SIZE_MAX) return nullptr;
  void* block = std::malloc(bytes ? size_t(bytes) : 1);
  if (block != nullptr) ++pixels.allocations;
  return block;
}

extern "C" void hostFreePixels(void* block) {
  if (block == nullptr) {
    ++pixels.nullReleases;
    return;
  }
  ++pixels.releases;
  std::free(block);
}

std::vector<uint32_t> memoryRequests() {
  std::lock_guard<std::mutex> lock(requestsMutex);
  return memoryRequestLog;
}

extern "C" void* hostMemAlloc(uint32_t size) {
  const uint64_t call = ++memory.calls;
  {
    std::lock_guard<std::mutex> lock(requestsMutex);
    memoryRequestLog.push_back(size);
  }
  if (memory.shouldFail(call)) return nullptr;
  void* block = std::malloc(size ? size : 1);
  if (block != nullptr) ++memory.allocations;
  return block;
}

extern "C" void* hostMemRealloc(void* block, uint32_t size) {
  const uint64_t call = ++memory.calls;
  {
    std::lock_guard<std::mutex> lock(requestsMutex);
    memoryRequestLog.push_back(size);
  }
  if (memory.shouldFail(call)) return nullptr;
  void* grown = std::realloc(block, size ? size : 1);
  if (grown != nullptr && block == nullptr) ++memory.allocations;
  return grown;
}

extern "C" void hostMemFree(void* block) {
  if (block == nullptr) {
    ++memory.nullReleases;
    return;
  }
  ++memory.releases;
  std::free(block);
}

ProgressRecorder::ProgressRecorder(uint32_t stopAt) : stopAt_(stopAt), previous_(currentRecorder) {
  currentRecorder = this;
}

ProgressRecorder::~ProgressRecorder() { currentRecorder = previous_; }

std::vector<int32_t> ProgressRecorder::positions() const {
  std::vector<int32_t> out;
  for (const ProgressReport& r : reports_) out.push_back(r.position);
  return out;
}

uint8_t ProgressRecorder::record(const ProgressInfo& info) {
  ProgressReport report{info.total, info.position, info.progressData, info.flag,
                        info.message.c_str() ? std::string(info.message.c_str()) : std::string()};
  reports_.push_back(report);
  if (onReport != nullptr) onReport(reports_.back(), context);
  if (stopNow_) return 0;
  return (stopAt_ != 0 && reports_.size() == stopAt_) ? 0 : 1;
}

extern "C" uint8_t hostProgress(ProgressInfo* info) {
  return currentRecorder == nullptr ? 1 : currentRecorder->record(*info);
}

}  // namespace host
