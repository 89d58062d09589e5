#include "interface/exports/stream_scope.h"

#include <new>

#include "interface/exports/c_heap_block.h"
#include "interface/result_codes.h"
#include "stream/vmem_stream.h"
#include "stream/vstdio_file_stream.h"

namespace {

// The output block's first size and growth step when the document leaves them at 0.
constexpr uint32_t kDefaultBlockStep = 0xFFFF;
constexpr uint32_t kLargestBlock = 0xFFFFFFFFu;

uint32_t orDefault(uint32_t value) { return value == 0 ? kDefaultBlockStep : value; }

}  // namespace

StreamScope::StreamScope(const char* path, ImageDoc& doc, const char* mode) : doc_(&doc) {
  writing_ = (mode != nullptr && mode[0] == 'w') ? 1 : 0;
  if (doc.memSize == 0) {
    openFile(path, mode);
  } else if (writing_) {
    openMemoryWrite();
  } else {
    openMemoryRead();
  }
}

StreamScope::~StreamScope() { close(); }

void StreamScope::openFile(const char* path, const char* mode) {
  fileStream_ = new (std::nothrow) VStdioFileStream(path, mode);
  stream_ = fileStream_;
}

void StreamScope::openMemoryWrite() {
  const bool hostAllocates = doc_->memAlloc != nullptr;
  memStream_ = new (std::nothrow) VMemStream(
      hostAllocates ? doc_->memAlloc : &cHeapAllocate, hostAllocates ? doc_->memFree : &cHeapRelease,
      hostAllocates ? doc_->memRealloc : &cHeapReallocate, orDefault(doc_->memInitialSize), orDefault(doc_->memGrowBy));
  stream_ = memStream_;
  // Without a stream object there is no block to hand back: the call answers OMEM and the
  // document keeps its fields.
  handBack_ = memStream_ != nullptr ? 1 : 0;
}

void StreamScope::openMemoryRead() {
  memStream_ = new (std::nothrow) VMemStream(doc_->memData, doc_->memSize);
  stream_ = memStream_;
}

void StreamScope::expectOutput(uint64_t bytes) {
  if (!handBack_ || doc_->memAlloc != nullptr) return;
  memStream_->presizeOwnBlock(&cHeapReserve, bytes < kLargestBlock ? uint32_t(bytes) : kLargestBlock);
}

uint32_t StreamScope::openFailure() const {
  if (stream_ == nullptr) return OMEM;
  if (!handBack_ && stream_->bad()) return writing_ ? WERR : MISS;
  return RCOK;
}

void StreamScope::close() {
  if (handBack_) {
    const uint32_t capacity = memStream_->capacity();
    void* block = memStream_->takeBlock();
    // A block of the C heap may have grown past the stream's capacity (c_heap_block.h).
    doc_->memData = doc_->memAlloc == nullptr ? cHeapTrim(block, capacity) : block;
    doc_->memSize = memStream_->size();
    handBack_ = 0;
  }
  delete fileStream_;
  fileStream_ = nullptr;
  delete memStream_;
  memStream_ = nullptr;
  stream_ = nullptr;
}
