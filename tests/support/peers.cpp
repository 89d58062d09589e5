#include "peers.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace testing_support {
namespace {

// What `PROGRAM -version` prints on either stream; "" where programs cannot be run from a shell.
std::string versionOutput(const std::string& program) {
  std::string out;
#if !defined(_WIN32)
  FILE* pipe = popen(("'" + program + "' -version 2>&1 </dev/null").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
#else
  (void)program;
#endif
  return out;
}

bool says(const std::string& program, const char* name) {
  return versionOutput(program).find(name) != std::string::npos;
}

}  // namespace

bool peersRequired() {
  const char* value = std::getenv("LORQ_REQUIRE_PEERS");
  return value != nullptr && std::string(value) == "1";
}

const std::string& imageMagick() {
  static const std::string found = [] {
    for (const char* program : {"convert-im6.q16", "convert-im7.q16", "magick", "convert"}) {
      if (says(program, "Version: ImageMagick")) return std::string(program);
    }
    return std::string();
  }();
  return found;
}

bool netpbm() {
  static const bool found = says("pbmtowbmp", "Netpbm") && says("wbmptopbm", "Netpbm");
  return found;
}

}  // namespace testing_support
