/*
 * Turns the filter's result codes into failures that carry an exit status and a one-line message,
 * and prints them. A code is looked up once for its status and once for its wording; both go into
 * one Failure, whose constructor passes the text through oneLine. reportFailure writes that text
 * to standard error, with the code added when the shared verbose flag is set.
 */
#include "host/cli/exit_status.h"

#include <atomic>
#include <cstdio>

#include "host/cli/stop_guard.h"
#include "interface/result_codes.h"

namespace cli {
namespace {

std::atomic<bool> verboseMessages{false};

std::string formatFile(const std::string& format) { return format.empty() ? "file of its format" : format + " file"; }

std::string meaningOf(uint32_t code, const std::string& format) {
  switch (code) {
    case BADI: return "not a well-formed " + formatFile(format);
    case BADA: return "the filter refused the picture";
    case IERR: return "internal error of the filter";
    case MISS: return "cannot be opened";
    case NSUP: return "not supported by the filter";
    case OMEM: return "out of memory";
    case UNSF: return "this kind of " + formatFile(format) + " is not supported";
    case USRA: return "stopped";
    case WERR: return "could not be written";
    default: return "the filter gave an unknown answer";
  }
}

}  // namespace

// A code without a case of its own, IERR among them, counts as internal, so an unknown code never
// passes for success.
ExitStatus statusForResult(uint32_t code) {
  switch (code) {
    case RCOK: return ExitStatus::success;
    case MISS: return ExitStatus::missingFile;
    case BADI: return ExitStatus::notWellFormed;
    case NSUP:
    case UNSF:
    case BADA:  // the filter's answer to a picture too large for the format
      return ExitStatus::unsupported;
    case OMEM: return ExitStatus::outOfMemory;
    case WERR: return ExitStatus::writeError;
    case USRA: return ExitStatus::stopped;
    default: return ExitStatus::internal;
  }
}

// Meant for codes other than RCOK, which would pair the status success with the words for an
// unknown answer.
Failure resultFailure(const std::string& name, uint32_t code, const std::string& format) {
  return Failure(statusForResult(code), name + ": " + meaningOf(code, format), resultName(code).text);
}

void setVerboseMessages(bool verbose) { verboseMessages = verbose; }

std::string oneLine(const std::string& message) {
  static const char* const kBlanks = " \t\r\n";
  std::string line;
  size_t at = 0;
  while (at < message.size()) {
    size_t runEnd = message.find_first_not_of(kBlanks, at);
    if (runEnd == std::string::npos) runEnd = message.size();
    if (runEnd == at) {
      line += message[at++];
      continue;
    }
    // With no break left the search gives npos, which is never below runEnd, so a run of plain
    // blanks is kept as it stands. "a \n b" becomes "a b", while a run holding a break at either
    // end of the message vanishes.
    bool breaksLine = message.find_first_of("\r\n", at) < runEnd;
    if (!breaksLine) {
      line.append(message, at, runEnd - at);
    } else if (!line.empty() && runEnd < message.size()) {
      line += ' ';
    }
    at = runEnd;
  }
  return line;
}

void reportFailure(const Failure& failure) {
  if (failure.status() == ExitStatus::stopped) noteStopReported();
  if (verboseMessages && !failure.code().empty()) {
    std::fprintf(stderr, "lorq: %s (%s)\n", failure.what(), failure.code().c_str());
  } else {
    std::fprintf(stderr, "lorq: %s\n", failure.what());
  }
}

}  // namespace cli
