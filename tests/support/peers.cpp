/*
 * Runs external image programs through a shell and decides which are installed from what they
 * print. runPeer does the running, and the detection functions search its output for an
 * identifying text. Their answers sit in function-local statics, so detection happens once per
 * process, on first use.
 */
#include "peers.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace testing_support {
namespace {

// What `PROGRAM -version` prints on either stream.
std::string versionOutput(const std::string& program) {
  bool ok = false;
  // The exit status is not looked at: for an absent program the output is just the shell's error
  // text, which lacks the text sought. Input from /dev/null keeps a program from waiting on the
  // terminal.
  const std::vector<uint8_t> out = runPeer("'" + program + "' -version 2>&1 </dev/null", &ok);
  return std::string(out.begin(), out.end());
}

bool says(const std::string& program, const char* name) {
  return versionOutput(program).find(name) != std::string::npos;
}

}  // namespace

std::vector<uint8_t> runPeer(const std::string& command, bool* ok) {
  std::vector<uint8_t> out;
  *ok = false;
#if !defined(_WIN32)
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.insert(out.end(), buffer, buffer + n);
  *ok = pclose(pipe) == 0;
#else
  (void)command;
#endif
  return out;
}

bool peersRequired() {
  const char* value = std::getenv("LORQ_REQUIRE_PEERS");
  return value != nullptr && std::string(value) == "1";
}

const std::string& imageMagick() {
  static const std::string found = [] {
    // The first program that identifies itself wins, so the order here is the order of preference.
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
