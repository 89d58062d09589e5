// The stream of one entry-point call: a file named by the path when the document's memSize is 0,
// otherwise memory - the host's block for reading, or a growable block of the filter's own for
// writing, which is handed to the host (memData, memSize) when the scope closes.
//
// The scope closes from its destructor, so every way out of a call, an exception included,
// releases the stream and hands a memory save's block back. A save uses it like this:
//
//   StreamScope scope(path, *doc, "wb");
//   const uint32_t opened = scope.openFailure();                 // OMEM or WERR, else RCOK
//   if (opened != RCOK) return opened;
//   ... write through scope.stream() ...
//   return result;                                               // the destructor hands back
#pragma once

#include <cstdint>

#include "interface/host_records.h"

class VStream;
class VStdioFileStream;
class VMemStream;

class StreamScope {
 public:
  // Opens the stream for doc with mode "rb" or "wb" (the first character decides writing).
  StreamScope(const char* path, ImageDoc& doc, const char* mode);
  ~StreamScope();
  StreamScope(const StreamScope&) = delete;
  StreamScope& operator=(const StreamScope&) = delete;

  // RCOK when stream() may be used. Otherwise the call's answer: OMEM when the stream object
  // could not be allocated; when the stream is bad and nothing is handed back, WERR for writing
  // and MISS for reading. A memory save always passes: its new block holds 0 bytes, which bad()
  // reports, and a block that could not be obtained shows later as failed writes.
  uint32_t openFailure() const;

  VStream& stream() const { return *stream_; }

  // The bytes a save expects to write, at most: a memory save on the C heap takes the room for
  // them at once (c_heap_block.h); any other output is left as it is.
  void expectOutput(uint64_t bytes);
  bool handBack() const { return handBack_ != 0; }
  bool writing() const { return writing_ != 0; }

  // Hands a memory save's block and byte count to the document, then destroys the stream. Runs
  // once; the destructor calls it.
  void close();

 private:
  void openFile(const char* path, const char* mode);
  void openMemoryWrite();
  void openMemoryRead();

  VStream* stream_ = nullptr;  // fileStream_ or memStream_
  uint8_t handBack_ = 0;
  uint8_t writing_ = 0;
  VStdioFileStream* fileStream_ = nullptr;
  VMemStream* memStream_ = nullptr;
  ImageDoc* doc_;
};
