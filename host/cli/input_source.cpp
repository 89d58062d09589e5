#include "host/cli/input_source.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "host/cli/exit_status.h"
#include "host/cli/interrupt.h"

namespace cli {
namespace {

// Why a file cannot be read, in words; a read cut short by Ctrl-C is a stop.
Failure unreadable(const std::string& name, int error) {
  if (interrupted()) return Failure(ExitStatus::stopped, name + ": stopped");
  switch (error) {
    case ENOENT:
    case ENOTDIR: return Failure(ExitStatus::missingFile, name + ": no such file");
    case EACCES:
    case EPERM: return Failure(ExitStatus::missingFile, name + ": permission denied");
    case EISDIR: return Failure(ExitStatus::missingFile, name + ": is a directory, not a file");
    default: return Failure(ExitStatus::missingFile, name + ": cannot be read (" + std::strerror(error) + ")");
  }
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
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (interrupted()) throw Failure(ExitStatus::stopped, name + ": stopped");
  }
  if (std::ferror(file)) throw unreadable(name, errno);
  return bytes;
}

std::string fileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// "NAME[N]" split into NAME and N; false when the text has no such suffix.
bool splitFrameSuffix(const std::string& given, std::string* path, int32_t* frame) {
  if (given.size() < 4 || given.back() != ']') return false;
  const size_t open = given.rfind('[');
  if (open == std::string::npos || open == 0 || open + 2 >= given.size()) return false;
  const std::string digits = given.substr(open + 1, given.size() - open - 2);
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  *path = given.substr(0, open);
  *frame = int32_t(std::stol(digits));
  return true;
}

}  // namespace

InputSource::InputSource(const std::string& given)
    : path(given), displayName(given == "-" ? "standard input" : given), standardInput(given == "-") {
  std::string stripped;
  int32_t number = -1;
  if (!standardInput && !exists(given) && splitFrameSuffix(given, &stripped, &number) && exists(stripped)) {
    path = stripped;
    frame = number;
  }
}

InputBytes InputSource::readAll() const {
  if (standardInput) {
    std::vector<uint8_t> bytes = readStream(stdin, displayName);
    if (bytes.empty()) throw Failure(ExitStatus::notWellFormed, displayName + ": nothing was read (it is empty)");
    return InputBytes(std::move(bytes));
  }
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) throw unreadable(displayName, EISDIR);
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw unreadable(displayName, errno);
  std::optional<InputBytes> bytes;
  try {
    const size_t size = expectedSize(file);
    bytes = InputBytes::mapped(fileno(file), size);
    if (!bytes) bytes.emplace(readStream(file, displayName));
  } catch (...) {
    std::fclose(file);
    throw;
  }
  std::fclose(file);  // a mapping outlives the descriptor it was made from
  if (bytes->size() == 0) throw Failure(ExitStatus::notWellFormed, displayName + ": the file is empty");
  return std::move(*bytes);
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
