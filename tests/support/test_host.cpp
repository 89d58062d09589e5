/*
 * Supplies a host document's allocation callbacks, built on malloc with counts, refusals and a
 * record of requests, and keeps the progress reports a host receives. Pixel and memory callbacks
 * have separate counts but share releaseCounted, so a test can reset a set, run a load or save,
 * and check that outstanding() is 0. The counts are global to the process, while each
 * ProgressRecorder holds its own reports.
 */
#include "test_host.h"

#include <cstdlib>
#include <mutex>

namespace test_host {

// The pixel budget, the last pixel request and the memory request log are not part of the counts
// and outlast a reset. Blocks held across a reset make outstanding() negative once they are freed.
void CallbackCounts::reset() {
  calls = 0;
  allocations = 0;
  releases = 0;
  nullReleases = 0;
  refusals.disarm();
}

namespace {

CallbackCounts pixels;
CallbackCounts memory;
std::atomic<uint64_t> pixelBudget{0};
std::mutex requestsMutex;
PixelRequest lastRequest{};
std::vector<uint32_t> memoryRequestLog;

// A release of none is counted apart: a load always ends with freePixels, of none when its buffer
// went to the frame or was never had.
void releaseCounted(CallbackCounts& counts, void* block) {
  if (block == nullptr) {
    ++counts.nullReleases;
    return;
  }
  ++counts.releases;
  std::free(block);
}

}  // namespace

CallbackCounts& pixelCounts() { return pixels; }
CallbackCounts& memoryCounts() { return memory; }

PixelRequest lastPixelRequest() {
  std::lock_guard<std::mutex> lock(requestsMutex);
  return lastRequest;
}

void setPixelBudget(uint64_t bytes) { pixelBudget = bytes; }

extern "C" void* countedAllocPixels(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t fourth) {
  ++pixels.calls;
  {
    std::lock_guard<std::mutex> lock(requestsMutex);
    lastRequest = {width, height, bitsPerPixel, fourth};
  }
  // Rounds up to whole bytes: 3 x 3 pixels of 1 bit are 9 bits, so 2 bytes. Widening the width
  // first keeps width x height from wrapping at 32 bits.
  const uint64_t bytes = (uint64_t(width) * height * bitsPerPixel + 7) / 8;
  const uint64_t budget = pixelBudget;
  // The plan is asked first, so that it also counts requests that the budget turns down.
  if (pixels.refusals.refuses(size_t(bytes)) || (budget != 0 && bytes > budget) || bytes > SIZE_MAX) return nullptr;
  void* block = std::malloc(bytes ? size_t(bytes) : 1);
  if (block != nullptr) ++pixels.allocations;
  return block;
}

extern "C" void countedFreePixels(void* block) { releaseCounted(pixels, block); }

namespace {

// Every memAlloc and memRealloc call is counted and its size kept, granted or not.
void noteMemoryCall(uint32_t size) {
  ++memory.calls;
  std::lock_guard<std::mutex> lock(requestsMutex);
  memoryRequestLog.push_back(size);
}

}  // namespace

std::vector<uint32_t> memoryRequests() {
  std::lock_guard<std::mutex> lock(requestsMutex);
  return memoryRequestLog;
}

extern "C" void* countedMemAlloc(uint32_t size) {
  noteMemoryCall(size);
  if (memory.refusals.refuses(size)) return nullptr;
  void* block = std::malloc(size ? size : 1);
  if (block != nullptr) ++memory.allocations;
  return block;
}

extern "C" void* countedMemRealloc(void* block, uint32_t size) {
  noteMemoryCall(size);
  // As with a failed realloc, the old block stays valid and still belongs to the caller.
  if (memory.refusals.refuses(size)) return nullptr;
  void* grown = std::realloc(block, size ? size : 1);
  // Resizing a block that exists leaves one block to free, so only a call that starts from none
  // adds an allocation. Counting each resize would leave outstanding() above 0 after the final
  // free.
  if (grown != nullptr && block == nullptr) ++memory.allocations;
  return grown;
}

extern "C" void countedMemFree(void* block) { releaseCounted(memory, block); }

const host::HostCallbacks& countingCallbacks() {
  static const host::HostCallbacks callbacks{&countedAllocPixels, &countedFreePixels, &countedMemAlloc,
                                             &countedMemFree,     &countedMemRealloc, &host::hostProgress};
  return callbacks;
}

std::vector<int32_t> ProgressRecorder::positions() const {
  std::vector<int32_t> out;
  for (const ProgressReport& r : reports_) out.push_back(r.position);
  return out;
}

uint8_t ProgressRecorder::onProgress(const ProgressInfo& info) {
  // A null message is recorded as an empty string, since std::string cannot be built from null.
  reports_.push_back({info.total, info.position, info.progressData, info.flag,
                      info.message.c_str() ? std::string(info.message.c_str()) : std::string()});
  // A stop picked by stopWhen lasts for all later reports, while stopAt_ affects one: with stopAt_
  // 3 the third report is answered 0 and the fourth 1 again.
  if (stopWhen && stopWhen(reports_.back())) stopped_ = true;
  if (stopped_) return 0;
  return (stopAt_ != 0 && reports_.size() == stopAt_) ? 0 : 1;
}

}  // namespace test_host
