// Runs the real lorq binary as a user would: arguments, standard input, environment, a working
// folder, and standard error on a terminal when asked; answers its exit status and outputs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cli_test {

struct LorqOptions {
  std::vector<uint8_t> input;  // standard input (empty: /dev/null)
  std::vector<std::pair<std::string, std::string>> environment;
  std::string workingDir;  // empty: the test's current folder
  std::string stdoutPath;  // empty: captured; else standard output goes to this file (e.g. /dev/full)
  bool stderrOnTerminal = false;
  bool stdoutOnTerminal = false;  // what lorq writes there is read into output (not with stderrOnTerminal)
  std::string program;            // empty: LORQ_CLI_PATH; else the name lorq is started by
  uint64_t fileSizeLimit = 0;     // 0: none; else the largest file lorq may write (RLIMIT_FSIZE)
};

struct LorqRun {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::vector<uint8_t> output;
  std::string errors;
  std::string outputText() const { return std::string(output.begin(), output.end()); }
};

// Runs LORQ_CLI_PATH (or options.program) with the arguments. LORQ_FILTER and the test hooks are cleared from the
// environment first, so a developer's settings never leak in.
LorqRun runLorq(const std::vector<std::string>& arguments, const LorqOptions& options = {});

// A fresh, empty folder for one test under the scratch folder.
std::string freshFolder(const std::string& name);
// The names of the files in a folder, hidden ones included, sorted.
std::vector<std::string> filesIn(const std::string& folder);

}  // namespace cli_test
