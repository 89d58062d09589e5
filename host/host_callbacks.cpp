/*
 * Serves a filter's memory requests from the C heap and passes its progress reports to the handler
 * installed last on the calling thread, so that calls on several threads keep their handlers
 * apart.
 */
#include "host/host_callbacks.h"

#include <cstdlib>

namespace host {
namespace {

thread_local ProgressHandler* currentHandler = nullptr;

}  // namespace

const HostCallbacks& heapCallbacks() {
  static const HostCallbacks callbacks{&hostAllocPixels, &hostFreePixels, &hostMemAlloc,
                                       &hostMemFree,     &hostMemRealloc, &hostProgress};
  return callbacks;
}

extern "C" void* hostAllocPixels(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t) {
  // Rounds up once for the whole buffer, with no padding per row: 10 x 3 pixels of 1 bit are 30
  // bits, so 4 bytes.
  const uint64_t bytes = (uint64_t(width) * height * bitsPerPixel + 7) / 8;
  if (bytes > SIZE_MAX) return nullptr;
  return std::malloc(bytes ? size_t(bytes) : 1);
}

extern "C" void hostFreePixels(void* pixels) { std::free(pixels); }

extern "C" void* hostMemAlloc(uint32_t size) { return std::malloc(size ? size : 1); }

extern "C" void hostMemFree(void* block) { std::free(block); }

extern "C" void* hostMemRealloc(void* block, uint32_t size) { return std::realloc(block, size ? size : 1); }

// Scopes nest, so they must end in reverse order and on the thread that made them.
ProgressScope::ProgressScope(ProgressHandler& handler) : previous_(currentHandler) { currentHandler = &handler; }

ProgressScope::~ProgressScope() { currentHandler = previous_; }

extern "C" uint8_t hostProgress(ProgressInfo* info) {
  return currentHandler == nullptr ? 1 : currentHandler->onProgress(*info);
}

}  // namespace host
