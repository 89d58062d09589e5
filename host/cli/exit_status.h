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
  writeError = 7,  // the output cannot be created, written or put in place
  stopped = 130,   // interrupted (Ctrl-C), as shells report a SIGINT
};

// The class of a filter result code.
ExitStatus statusForResult(uint32_t code);

// A failure of one command or of one file. what() is the message without the "lorq: " prefix.
class Failure : public std::runtime_error {
 public:
  Failure(ExitStatus status, const std::string& message) : std::runtime_error(message), status_(status) {}
  ExitStatus status() const { return status_; }

 private:
  ExitStatus status_;
};

// "NAME: meaning in words (CODE)" for a filter result other than success.
Failure resultFailure(const std::string& name, uint32_t code);

}  // namespace cli
