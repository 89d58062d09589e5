// A VStream over a file, through the C library's buffered stdio: each operation is one stdio call
// on the stream's FILE, whose end-of-file and error indicators are the stream's flags.
#pragma once

#include <cstdio>

#include "stream/vcell_stream.h"

class VStdioFileStream : public VCellStream<VStdioFileStream> {
 public:
  // A stream without a file (bad() answers true until open succeeds).
  VStdioFileStream() = default;
  // fopen of the path with the mode; when that fails the stream has no file and bad() is true.
  VStdioFileStream(const char* path, const char* mode);
  ~VStdioFileStream() override;  // closes the file if the stream still has one

  // Opens the path, closing any file the stream already had; true when a file was opened.
  bool open(const char* path, const char* mode) override;
  bool seek(int32_t offset, int32_t origin) override;
  bool eof() override;
  bool bad() override;
  bool error() override;
  uint32_t tell() override;
  // The file's length from its descriptor, after flushing what is still buffered; the position
  // is unchanged. Returning to it is a seek, so the end-of-file indicator is cleared: callers
  // that need it take it first.
  uint32_t size() override;
  uint32_t modifiedTime() override;
  // At the end of the file: 0xFF, with eof() set.
  uint8_t readByte() override;
  // readU16, readU32 and readU64 (VCellStream) when the file ends inside the value: 0, with
  // eof() set.
  uint32_t read(void* buffer, uint32_t itemSize, uint32_t itemCount) override;
  // fgets: stops after a line feed, which is kept.
  char* readLine(char* buffer, int32_t capacity) override;
  void writeByte(uint32_t value) override;
  // Answers 0 and writes nothing for data none.
  uint32_t write(const void* data, uint32_t itemSize, uint32_t itemCount) override;
  // fputs: not negative on success, -1 on failure.
  int32_t writeString(const char* text) override;
  // vfprintf, with no length limit.
  int32_t print(const char* format, ...) override;
  void close() override;

  std::FILE* file = nullptr;  // owned
  bool writing = false;       // opened for writing: error() flushes first

 private:
  friend class VCellStream<VStdioFileStream>;
  bool readCell(uint8_t* cell, uint32_t bytes);
};
