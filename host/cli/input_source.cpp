#include "host/cli/input_source.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host/cli/exit_status.h"
#include "host/cli/interrupt.h"

namespace cli {
namespace {

// A read cut short by Ctrl-C is a stop, not a missing file.
Failure unreadable(const std::string& name, int error) {
  if (interrupted()) return Failure(ExitStatus::stopped, name + ": stopped");
  return Failure(ExitStatus::missingFile, name + ": the input could not be opened (" + std::strerror(error) + ")");
}

// A regular file's size, so that its bytes are read into one block instead of one that grows and
// is copied along the way; 0 when the size is not known beforehand (a pipe or a terminal).
size_t expectedSize(FILE* file) {
  struct stat info {};
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return 0;
  return uint64_t(info.st_size) < SIZE_MAX ? size_t(info.st_size) : 0;
}

std::vector<uint8_t> readStream(FILE* file, const std::string& name) {
  std::vector<uint8_t> bytes;
  // A file that grows while it is read still reads whole: the block grows as before.
  if (const size_t size = expectedSize(file)) bytes.reserve(size);
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  if (std::ferror(file)) throw unreadable(name, errno);
  return bytes;
}

std::string fileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

InputSource::InputSource(const std::string& given)
    : path(given), displayName(given == "-" ? "standard input" : given), standardInput(given == "-") {}

std::vector<uint8_t> InputSource::readAll() const {
  if (standardInput) return readStream(stdin, displayName);
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw unreadable(displayName, errno);
  try {
    std::vector<uint8_t> bytes = readStream(file, displayName);
    std::fclose(file);
    return bytes;
  } catch (...) {
    std::fclose(file);
    throw;
  }
}

std::string extensionOf(const std::string& path) {
  const std::string name = fileNameOf(path);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

std::string stemOf(const std::string& path) {
  const std::string name = fileNameOf(path);
  const size_t dot = name.rfind('.');
  return (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
}

}  // namespace cli
