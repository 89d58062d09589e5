// An ImageDoc as a host keeps it: its frames list on the C heap, the host callbacks filled in,
// and everything it owns (frames, a handed-back memory-save block) released when it goes.
// A loaded frame does not own its pixels: that buffer came from hostAllocPixels and stays the
// caller's to release with hostFreePixels (it may outlive the frame's own pixels, since a save
// reduces the frame onto new pages).
#pragma once

#include <cstdint>
#include <vector>

#include "interface/host_records.h"
#include "interface/image_frame.h"

namespace host {

class HostDocument {
 public:
  explicit HostDocument(uint32_t formatId = 0, uint32_t frameCapacity = 0, uint32_t frameGrowBy = 1);
  ~HostDocument();
  HostDocument(const HostDocument&) = delete;
  HostDocument& operator=(const HostDocument&) = delete;

  ImageDoc& doc() { return doc_; }
  ImageDoc* operator->() { return &doc_; }

  // Memory input: the filter reads these bytes (kept alive by the document).
  void setMemoryInput(const std::vector<uint8_t>& bytes);
  // Memory output: a memory save (memSize must be non-zero before the call); host callbacks when
  // useHostCallbacks, else the C heap.
  void setMemoryOutput(bool useHostCallbacks, uint32_t initialSize = 0, uint32_t growBy = 0);
  // The bytes a memory save handed back (empty when none).
  std::vector<uint8_t> memoryOutput() const;
  void enableProgress(uint32_t progressData = 0x1234);

  uint32_t frameCount() const { return doc_.frames.count; }
  ImageFrame& frame(uint32_t i) { return *static_cast<ImageFrame*>(doc_.frames.at(i)); }
  // Adds a frame that the document owns from now on.
  void addFrame(ImageFrame* frame) { doc_.frames.append(frame); }

 private:
  void releaseOutput();
  ImageDoc doc_;
  std::vector<uint8_t> input_;
  bool output_ = false;
  bool outputUsesHost_ = false;
};

}  // namespace host
