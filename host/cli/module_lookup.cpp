#include "host/cli/module_lookup.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace cli {
namespace {

constexpr const char* kModuleName = "lorq.so";

// The program's own file with every link resolved. The name it was started by, resolved by
// realpath, is that file and costs a few lookups; /proc/self/exe, where the name does not lead to
// it, costs tens of microseconds of every start (the process's entry in /proc is made anew).
std::string programFile() {
  char path[PATH_MAX];
  // getauxval answers the name's address as a number.
  const char* startedAs = reinterpret_cast<const char*>(getauxval(AT_EXECFN));  // NOLINT(performance-no-int-to-ptr)
  if (startedAs != nullptr && realpath(startedAs, path) != nullptr) return path;
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, size_t(length)) : std::string();
}

std::string programFolder() {
  const std::string program = programFile();
  const size_t slash = program.rfind('/');
  return slash == std::string::npos ? "." : program.substr(0, slash);
}

// A name without a folder means the file in the current folder, not a search of the system's
// library path.
std::string asFilePath(const std::string& path) { return path.find('/') == std::string::npos ? "./" + path : path; }

}  // namespace

std::string filterModulePath(const std::string& option) {
  if (!option.empty()) return asFilePath(option);
  const char* environment = std::getenv("LORQ_FILTER");
  if (environment != nullptr && *environment != '\0') return asFilePath(environment);
  return programFolder() + "/" + kModuleName;
}

}  // namespace cli
