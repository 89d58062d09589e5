// lorq info: one line of facts per OTB or WBMP file, through GetFileInfo.
#include <cstdio>

#include "host/cli/commands.h"

namespace cli {
namespace {

uint32_t formatOf(const FilterSession& filter, const InfoRequest& request, const InputSource& input) {
  if (!request.format.empty()) {
    const uint32_t format = filter.formatNamed(request.format);
    if (format == 0) throw Failure(ExitStatus::usage, "--format takes otb or wbmp, not '" + request.format + "'");
    return format;
  }
  if (input.standardInput) throw Failure(ExitStatus::usage, "standard input needs --format otb or --format wbmp");
  const uint32_t format = filter.formatNamed(extensionOf(input.path));
  if (format == 0) {
    throw Failure(ExitStatus::unsupported,
                  input.displayName + ": not an OTB or WBMP file by its name (name the format with --format)");
  }
  return format;
}

void printFacts(const FilterSession& filter, const std::string& name, const FileFacts& facts) {
  std::printf("%s: %s, %u x %u, %u bit%s per pixel, %u bytes, %s\n", name.c_str(),
              filter.displayName(facts.formatId).c_str(), facts.width, facts.height, facts.bitCount,
              facts.bitCount == 1 ? "" : "s", facts.fileSize, facts.description.c_str());
  std::fflush(stdout);  // keeps the lines in order with the messages on standard error
}

}  // namespace

void reportFailure(const Failure& failure) { std::fprintf(stderr, "lorq: %s\n", failure.what()); }

bool noteFailure(const Failure& failure, ExitStatus* status) {
  reportFailure(failure);
  if (*status == ExitStatus::success) *status = failure.status();
  return failure.status() != ExitStatus::stopped && failure.status() != ExitStatus::usage;
}

ExitStatus runInfo(const FilterSession& filter, const InfoRequest& request) {
  ExitStatus status = ExitStatus::success;
  for (const std::string& file : request.files) {
    const InputSource input(file);
    try {
      printFacts(filter, input.displayName, filter.readFacts(input, formatOf(filter, request, input)));
    } catch (const Failure& failure) {
      if (!noteFailure(failure, &status)) break;
    }
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    noteFailure(Failure(ExitStatus::writeError, "standard output: write error"), &status);
  }
  return status;
}

}  // namespace cli
