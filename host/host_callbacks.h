// The callbacks a host document hands to the filter, as a host application provides them: pixel
// buffers and memory-save blocks from the C heap, and progress reports passed to the handler that
// the calling thread has installed.
#pragma once

#include <cstdint>

#include "interface/callbacks.h"
#include "interface/host_records.h"

namespace host {

// The callbacks of one document. Tests hand their own (tests/support/test_host.h).
struct HostCallbacks {
  AllocPixelsFn allocPixels;
  FreePixelsFn freePixels;
  MemAllocFn memAlloc;
  MemFreeFn memFree;
  MemReallocFn memRealloc;
  ProgressFn progress;
};

// The callbacks below.
const HostCallbacks& heapCallbacks();

// width x height x bitsPerPixel bits, rounded up to whole bytes, from malloc; none when that does
// not fit the address space or malloc gives none.
extern "C" void* hostAllocPixels(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t fourth);
extern "C" void hostFreePixels(void* pixels);
// The blocks of a memory save, from malloc and realloc (a size of 0 asks for 1 byte).
extern "C" void* hostMemAlloc(uint32_t size);
extern "C" void hostMemFree(void* block);
extern "C" void* hostMemRealloc(void* block, uint32_t size);

// What a host does with the progress reports of a call: 1 goes on, 0 asks the filter to stop.
class ProgressHandler {
 public:
  virtual uint8_t onProgress(const ProgressInfo& info) = 0;

 protected:
  ~ProgressHandler() = default;
};

// Makes a handler the calling thread's while alive; the one before comes back after. A progress
// callback receives only the report, whose progressData is 32 bits, so the handler is found
// through the thread that called the filter rather than through the report.
class ProgressScope {
 public:
  explicit ProgressScope(ProgressHandler& handler);
  ~ProgressScope();
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;

 private:
  ProgressHandler* previous_;
};

// Answers the calling thread's handler, or 1 when none is installed.
extern "C" uint8_t hostProgress(ProgressInfo* info);

}  // namespace host
