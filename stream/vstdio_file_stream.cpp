#include "stream/vstdio_file_stream.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstring>

namespace {

// The file's status from its descriptor: its length and modification time. This stands in for
// the descriptor calls of the Microsoft run-time with the same results.
bool fileStatus(std::FILE* file, uint64_t* length, uint64_t* modified) {
#if defined(_WIN32)
  struct _stat64 status;
  if (_fstat64(_fileno(file), &status) != 0) return false;
#else
  struct stat status;
  if (fstat(fileno(file), &status) != 0) return false;
#endif
  *length = uint64_t(status.st_size);
  *modified = uint64_t(status.st_mtime);
  return true;
}

bool isFolder(std::FILE* file) {
#if defined(_WIN32)
  struct _stat64 status;
  return _fstat64(_fileno(file), &status) == 0 && (status.st_mode & _S_IFDIR) != 0;
#else
  struct stat status;
  return fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode);
#endif
}

uint32_t clampTo32(uint64_t value) { return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(value); }

}  // namespace

VStdioFileStream::VStdioFileStream(const char* path, const char* mode) { open(path, mode); }

VStdioFileStream::~VStdioFileStream() { close(); }

bool VStdioFileStream::open(const char* path, const char* mode) {
  close();
  if (path == nullptr || mode == nullptr) return false;
  file = std::fopen(path, mode);
  if (file != nullptr && isFolder(file)) {
    // Some systems open a folder for reading; it holds no bytes to read, so it cannot be opened.
    std::fclose(file);
    file = nullptr;
  }
  writing = file != nullptr && std::strpbrk(mode, "wa+") != nullptr;
  return file != nullptr;
}

bool VStdioFileStream::seek(int32_t offset, int32_t origin) {
  static const int kOrigins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (origin < 0 || origin > 2) return false;
  return std::fseek(file, long(offset), kOrigins[origin]) == 0;
}

bool VStdioFileStream::eof() { return std::feof(file) != 0; }

bool VStdioFileStream::bad() { return file == nullptr; }

bool VStdioFileStream::error() {
  // Written bytes may still sit in the buffer; a device that refuses them (a full disk) only
  // says so when they are flushed, so the flush comes first.
  if (writing) std::fflush(file);
  return std::ferror(file) != 0;
}

uint32_t VStdioFileStream::tell() { return uint32_t(std::ftell(file)); }

uint32_t VStdioFileStream::size() {
  const long position = std::ftell(file);
  std::fflush(file);  // bytes written but still buffered count
  std::fseek(file, position, SEEK_SET);
  uint64_t length = 0, modified = 0;
  if (!fileStatus(file, &length, &modified)) return 0xFFFFFFFFu;
  return clampTo32(length);
}

uint32_t VStdioFileStream::modifiedTime() {
  uint64_t length = 0, modified = 0;
  if (!fileStatus(file, &length, &modified)) return 0;
  return clampTo32(modified);
}

uint8_t VStdioFileStream::readByte() { return uint8_t(std::fgetc(file)); }

bool VStdioFileStream::readCell(uint8_t* cell, uint32_t bytes) { return std::fread(cell, bytes, 1, file) == 1; }

uint32_t VStdioFileStream::read(void* buffer, uint32_t itemSize, uint32_t itemCount) {
  if (buffer == nullptr) return 0;
  return uint32_t(std::fread(buffer, itemSize, itemCount, file));
}

char* VStdioFileStream::readLine(char* buffer, int32_t capacity) {
  if (buffer == nullptr || capacity < 1) return nullptr;
  return std::fgets(buffer, capacity, file);
}

void VStdioFileStream::writeByte(uint32_t value) { std::fputc(int(value & 0xFF), file); }

uint32_t VStdioFileStream::write(const void* data, uint32_t itemSize, uint32_t itemCount) {
  if (data == nullptr) return 0;
  return uint32_t(std::fwrite(data, itemSize, itemCount, file));
}

int32_t VStdioFileStream::writeString(const char* text) {
  if (text == nullptr) return -1;
  const int result = std::fputs(text, file);
  return result < 0 ? -1 : int32_t(result);
}

int32_t VStdioFileStream::print(const char* format, ...) {
  if (format == nullptr) return -1;
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vfprintf(file, format, arguments);
  va_end(arguments);
  return int32_t(written);
}

void VStdioFileStream::close() {
  if (file == nullptr) return;
  std::fclose(file);
  file = nullptr;
}
