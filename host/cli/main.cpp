// lorq: a command-line host of the filter module. Parses the command line, loads the module the
// way any host does, runs the command and turns every failure into its exit status and one line
// on standard error.
#include <cstdio>
#include <new>

#include "host/cli/arguments.h"
#include "host/cli/commands.h"
#include "host/cli/help_text.h"
#include "host/cli/interrupt.h"
#include "host/cli/module_lookup.h"
#include "host/cli/stop_guard.h"

#if !defined(LORQ_VERSION)
#define LORQ_VERSION "unknown"
#endif

namespace {

cli::ExitStatus run(int argc, const char* const* argv) {
  const cli::CommandLine line = cli::parseCommandLine(argc, argv);
  cli::setVerboseMessages(line.verbose);
  switch (line.command) {
    case cli::Command::help:
      std::fputs(cli::helpText(line.helpTopic), line.commandMissing ? stderr : stdout);
      return line.commandMissing ? cli::ExitStatus::usage : cli::ExitStatus::success;
    case cli::Command::version: std::printf("lorq %s\n", LORQ_VERSION); return cli::ExitStatus::success;
    case cli::Command::info:
    case cli::Command::convert:
    case cli::Command::show: break;
  }
  // The module stays loaded until the process ends: unloading it on the way out would only unmap
  // what the exit unmaps anyway. A static pointer keeps the session reachable to leak checkers.
  static const cli::FilterSession* session = nullptr;
  session = new cli::FilterSession(cli::filterModulePath(line.filterPath));
  const cli::FilterSession& filter = *session;
  switch (line.command) {
    case cli::Command::info: return cli::runInfo(filter, line.info);
    case cli::Command::show: return cli::runShow(filter, line.show);
    default: return cli::runConvert(filter, line.convert);
  }
}

}  // namespace

int main(int argc, char** argv) {
  cli::installInterruptHandler();
  cli::startTestInterruptTimer();
  try {
    return int(run(argc, argv));
  } catch (const cli::Failure& failure) {
    if (failure.status() != cli::ExitStatus::closedPipe) cli::reportFailure(failure);
    return int(failure.status());
  } catch (const std::bad_alloc&) {
    cli::reportFailure(cli::Failure(cli::ExitStatus::outOfMemory, "out of memory"));
    return int(cli::ExitStatus::outOfMemory);
  } catch (const std::exception& error) {
    cli::reportFailure(cli::Failure(cli::ExitStatus::internal, std::string("internal error: ") + error.what()));
    return int(cli::ExitStatus::internal);
  }
}
