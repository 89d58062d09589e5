// How lorq ends: one exit status per class of failure, and the failure that carries it with its
// one-line message up to main.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace cli {

enum class ExitStatus : int {
  success = 0,
  internal = 1,       // a fault of lorq or of the filter (IERR, an unknown result)
  usage = 2,          // the command line is wrong
  missingFile = 3,    // an input (or the filter module) cannot be opened
  notWellFormed = 4,  // an input is not a well-formed file of its format
  unsupported = 5,    // a format, variant or size that lorq or the filter does not handle
  outOfMemory = 6,
  writeError = 7,    // the output cannot be created, written or put in place
  stopped = 130,     // interrupted (Ctrl-C), as shells report a SIGINT
  closedPipe = 141,  // the reader of standard output went away, as shells report a SIGPIPE
};

// The class of a filter result code.
ExitStatus statusForResult(uint32_t code);

// message with each line break, and the blanks around it, folded into one space: a library's
// text may run over several lines, and every failure is reported on one.
std::string oneLine(const std::string& message);

// A failure of one command or of one file. what() is the message without the "lorq: " prefix;
// code is the filter's four-letter result code behind it, if any, shown only with --verbose.
class Failure : public std::runtime_error {
 public:
  Failure(ExitStatus status, const std::string& message, const std::string& code = "")
      : std::runtime_error(oneLine(message)), status_(status), code_(code) {}
  ExitStatus status() const { return status_; }
  const std::string& code() const { return code_; }

 private:
  ExitStatus status_;
  std::string code_;
};

// What the filter answered, in words, for NAME: "NAME: not a well-formed OTB file". format is
// the format's short name ("OTB", "WBMP") for the answers that depend on it.
Failure resultFailure(const std::string& name, uint32_t code, const std::string& format = "");

// Whether failures are reported with their result codes (--verbose).
void setVerboseMessages(bool verbose);
// "lorq: message" on standard error, and " (CODE)" with --verbose.
void reportFailure(const Failure& failure);

}  // namespace cli
