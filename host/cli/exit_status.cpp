#include "host/cli/exit_status.h"

#include "interface/result_codes.h"

namespace cli {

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

Failure resultFailure(const std::string& name, uint32_t code) {
  return Failure(statusForResult(code), name + ": " + resultMeaning(code) + " (" + resultName(code).text + ")");
}

}  // namespace cli
