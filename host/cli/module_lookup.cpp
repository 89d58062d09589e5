#include "host/cli/module_lookup.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace cli {
namespace {

constexpr const char* kModuleName = "lorq.so";

std::string programFolder() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  const std::string program(path, size_t(length));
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
