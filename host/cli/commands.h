// The two commands. Each answers the exit status of its run: success, or the status of its first
// failure after going through every file (a stop ends the run at once).
#pragma once

#include <new>
#include <stdexcept>
#include <string>

#include "host/cli/arguments.h"
#include "host/cli/exit_status.h"
#include "host/cli/filter_session.h"

namespace cli {

ExitStatus runInfo(const FilterSession& filter, const InfoRequest& request);
ExitStatus runConvert(const FilterSession& filter, const ConvertRequest& request);
ExitStatus runShow(const FilterSession& filter, const ShowRequest& request);

// The text that draws a picture for a terminal of that many columns: " (shown at W x H)" when it
// had to be scaled down, a newline, then its rows.
std::string pictureForTerminal(Picture picture, uint32_t columns, bool colour);

// Reports a failure of one file and keeps the first failure's status; answers whether the run
// goes on with the next file (not after a stop, a wrong command line or a closed pipe, which
// ends the run quietly with its own status).
bool noteFailure(const Failure& failure, ExitStatus* status);

// Runs the work of one file, named `name` in messages, and notes its failure as noteFailure
// does, running out of memory and a picture too large to resize included; answers whether the
// run goes on with the next file.
template <typename Work>
bool runForFile(const std::string& name, ExitStatus* status, Work&& work) {
  try {
    work();
    return true;
  } catch (const Failure& failure) {
    return noteFailure(failure, status);
  } catch (const std::bad_alloc&) {
    return noteFailure(Failure(ExitStatus::outOfMemory, name + ": out of memory"), status);
  } catch (const std::length_error&) {
    return noteFailure(Failure(ExitStatus::unsupported, name + ": the picture is too large to resize"), status);
  }
}

}  // namespace cli
