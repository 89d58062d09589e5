/*
 * Keeps an ImageDoc record together with the memory behind it. Construction fills in the pixel
 * callbacks and the frames list; the set functions then point the record's memory fields at an
 * input buffer or ready them for a save. A saved block stays with the record, copied out by
 * memoryOutput, until the next setMemoryOutput or the destructor releases it.
 */
#include "host/host_document.h"

#include <cstdlib>
#include <cstring>

namespace host {

HostDocument::HostDocument(uint32_t formatId, uint32_t frameCapacity, uint32_t frameGrowBy,
                           const HostCallbacks& callbacks)
    : callbacks_(callbacks), doc_() {
  doc_.formatId = formatId;
  doc_.allocPixels = callbacks_.allocPixels;
  doc_.freePixels = callbacks_.freePixels;
  doc_.frames.capacity = frameCapacity;
  doc_.frames.growBy = frameGrowBy;
  doc_.frames.ownsItems = 1;
  doc_.frames.items = frameCapacity ? static_cast<void**>(std::calloc(frameCapacity, sizeof(void*))) : nullptr;
}

HostDocument::~HostDocument() {
  // The list holds untyped pointers, so the cast is what makes the frame's destructor run; the
  // array itself goes only after its frames.
  for (uint32_t i = 0; i < doc_.frames.count; ++i) delete static_cast<ImageFrame*>(doc_.frames.items[i]);
  std::free(doc_.frames.items);
  releaseOutput();
}

void HostDocument::setMemoryInput(const std::vector<uint8_t>& bytes) {
  // The record points into this copy, so the caller's vector may go, but input_ must not change
  // while the record is in use.
  input_ = bytes;
  if (input_.empty()) input_.push_back(0);  // keep a valid pointer; memSize 0 would mean file I/O
  doc_.memData = input_.data();
  doc_.memSize = uint32_t(bytes.size());
}

void HostDocument::setMemoryOutput(bool useHostCallbacks, uint32_t initialSize, uint32_t growBy) {
  // Must run before the flags below change: they still tell how the previous save's block was
  // allocated.
  releaseOutput();
  output_ = true;
  outputUsesHost_ = useHostCallbacks;
  doc_.memData = nullptr;
  doc_.memSize = 1;  // any non-zero value selects memory I/O
  doc_.memAlloc = useHostCallbacks ? callbacks_.memAlloc : nullptr;
  doc_.memFree = useHostCallbacks ? callbacks_.memFree : nullptr;
  doc_.memRealloc = useHostCallbacks ? callbacks_.memRealloc : nullptr;
  doc_.memInitialSize = initialSize;
  doc_.memGrowBy = growBy;
}

std::vector<uint8_t> HostDocument::memoryOutput() const {
  if (!output_ || doc_.memData == nullptr) return {};
  const uint8_t* bytes = static_cast<const uint8_t*>(doc_.memData);
  return std::vector<uint8_t>(bytes, bytes + doc_.memSize);
}

void HostDocument::enableProgress(uint32_t progressData) {
  doc_.progress = callbacks_.progress;
  doc_.progressData = progressData;
}

void HostDocument::releaseOutput() {
  if (!output_ || doc_.memData == nullptr) return;
  if (outputUsesHost_) {
    callbacks_.memFree(doc_.memData);
  } else {
    std::free(doc_.memData);
  }
  // Makes a second release do nothing and memoryOutput return empty.
  doc_.memData = nullptr;
}

}  // namespace host
