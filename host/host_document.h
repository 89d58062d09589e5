// An ImageDoc as a host keeps it: its frames list on the C heap, the callbacks of its host
// (host/host_callbacks.h unless it is given others) filled in, and everything it owns (frames, a
// handed-back memory-save block) released when it goes.
// A loaded frame does not own its pixels: that buffer came from the document's allocPixels and
// stays the caller's to release with its freePixels (it may outlive the frame's own pixels, since
// a save reduces the frame onto new pages).
#pragma once

#include <cstdint>
#include <vector>

#include "host/host_callbacks.h"
#include "interface/host_records.h"
#include "interface/image_frame.h"

namespace host {

class HostDocument {
 public:
  explicit HostDocument(uint32_t formatId = 0, uint32_t frameCapacity = 0, uint32_t frameGrowBy = 1,
                        const HostCallbacks& callbacks = heapCallbacks());
  ~HostDocument();
  HostDocument(const HostDocument&) = delete;
  HostDocument& operator=(const HostDocument&) = delete;

  ImageDoc& doc() { return doc_; }
  ImageDoc* operator->() { return &doc_; }

  // Memory input: the filter reads these bytes (kept alive by the document).
  void setMemoryInput(const std::vector<uint8_t>& bytes);
  // Memory output: a memory save (memSize must be non-zero before the call); the document's memory
  // callbacks when useHostCallbacks, else none, so that the filter uses the C heap.
  void setMemoryOutput(bool useHostCallbacks, uint32_t initialSize = 0, uint32_t growBy = 0);
  // The bytes a memory save handed back (empty when none).
  std::vector<uint8_t> memoryOutput() const;
  // Sets the document's progress callback.
  void enableProgress(uint32_t progressData = 0x1234);
  // Releases pixels from the document's allocPixels, as the host does with a loaded frame's.
  void freePixels(void* pixels) const { callbacks_.freePixels(pixels); }

  uint32_t frameCount() const { return doc_.frames.count; }
  ImageFrame& frame(uint32_t i) { return *static_cast<ImageFrame*>(doc_.frames.at(i)); }
  // Adds a frame that the document owns from now on.
  void addFrame(ImageFrame* frame) { doc_.frames.append(frame); }

 private:
  void releaseOutput();
  HostCallbacks callbacks_;
  ImageDoc doc_;
  std::vector<uint8_t> input_;
  bool output_ = false;
  bool outputUsesHost_ = false;
};

}  // namespace host
