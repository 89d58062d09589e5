/*
 * Runs a program in a forked child whose standard streams are files or a pseudo-terminal, then
 * collects what it wrote and how it ended. The parent prepares every path before the fork; the
 * child opens them, adjusts its own environment and limits, and execs. Captured files are read
 * only after the child has been waited for, while a terminal is drained during the run. Temporary
 * files are removed at the end.
 */
#include "lorq_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "test_support.h"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

// mkstemp replaces the X's inside the string, so the returned name is the real path. The caller
// removes the file.
std::string temporaryFile(const std::vector<uint8_t>& bytes) {
  std::string name = testing_support::scratchPath("lorq-run-XXXXXX");
  const int fd = mkstemp(&name[0]);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
    throw std::runtime_error("write failed");
  }
  close(fd);
  return name;
}

// O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
int openPseudoTerminal(std::string* slaveName) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pseudo-terminal");
  *slaveName = ptsname(master);
  return master;
}

// Needs a non-blocking descriptor: the loop ends when read finds nothing waiting, where a blocking
// one would hang.
void drainInto(int fd, std::string* text) {
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text->append(buffer, size_t(n));
}

// Waits for the child while reading the terminal, so that a chatty child never fills it up.
int waitReading(pid_t child, int terminal, std::string* text) {
  // The 50 ms poll limit lets a silent child's exit be noticed. The drain after the loop picks up
  // what was written between the last read and the exit.
  int wait = 0;
  for (;;) {
    drainInto(terminal, text);
    if (waitpid(child, &wait, WNOHANG) == child) break;
    pollfd ready{terminal, POLLIN, 0};
    poll(&ready, 1, 50);
  }
  drainInto(terminal, text);
  return wait;
}

// Setup failures leave with statuses 120 to 123, so a test can tell them from lorq's own. _exit
// skips the exit handlers and stdio buffers inherited from the test process.
[[noreturn]] void runChild(const std::vector<std::string>& arguments, const LorqOptions& options,
                           const std::string& inputPath, const std::string& outputPath, const std::string& errorPath) {
  // The folder changes before the opens and the exec, so relative stream and program paths are
  // resolved inside workingDir.
  if (!options.workingDir.empty() && chdir(options.workingDir.c_str()) != 0) _exit(120);
  const int in = open(inputPath.c_str(), O_RDONLY);
  // Without O_CREAT, a stdoutPath must already exist.
  const int out = open(outputPath.c_str(), O_WRONLY);
  const int err = open(errorPath.c_str(), O_WRONLY | O_NOCTTY);
  if (in < 0 || out < 0 || err < 0) _exit(121);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  // Cleared before options.environment is applied, so a test can still set these variables itself.
  unsetenv("LORQ_FILTER");
  unsetenv("LORQ_TEST_INTERRUPT_AT_REPORT");
  // Under LeakSanitizer, the leaks of libnetpbm's error path are not lorq's.
  setenv("LSAN_OPTIONS", "suppressions=" LORQ_SOURCE_DIR "/fuzz/lsan.supp:print_suppressions=0", 0);
  for (const auto& variable : options.environment) setenv(variable.first.c_str(), variable.second.c_str(), 1);
  if (options.fileSizeLimit != 0) {
    // An ignored signal stays ignored across exec, and so does the limit set below.
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead of ending lorq
    const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(123);
  }
  std::vector<char*> argv;
  std::string program = options.program.empty() ? LORQ_CLI_PATH : options.program;
  argv.push_back(&program[0]);
  // execv takes pointers to writable characters, so these copies must live until the call.
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(122);
}

}  // namespace

LorqRun runLorq(const std::vector<std::string>& arguments, const LorqOptions& options) {
  const std::string inputPath = options.input.empty() ? "/dev/null" : temporaryFile(options.input);
  // An empty capturedOutput later means that standard output was not captured in a file.
  const bool outputToFile = options.stdoutPath.empty() && !options.stdoutOnTerminal;
  const std::string capturedOutput = outputToFile ? temporaryFile({}) : "";
  std::string outputPath = options.stdoutPath.empty() ? capturedOutput : options.stdoutPath;
  std::string errorPath;
  int terminal = -1, terminalSlave = -1;
  const auto openTerminal = [&](std::string* path) {
    terminal = openPseudoTerminal(path);
    // Held open here too, so that the child's exit does not hang the terminal up before it is read.
    terminalSlave = open(path->c_str(), O_RDWR | O_NOCTTY);
    fcntl(terminal, F_SETFL, fcntl(terminal, F_GETFL) | O_NONBLOCK);
  };
  if (options.stderrOnTerminal) {
    openTerminal(&errorPath);
  } else {
    errorPath = temporaryFile({});
  }
  if (options.stdoutOnTerminal && !options.stderrOnTerminal) openTerminal(&outputPath);
  const pid_t child = fork();
  if (child == 0) runChild(arguments, options, inputPath, outputPath, errorPath);

  LorqRun run;
  int wait = 0;
  // A terminal's buffer is small, so it is read while the child runs; files take any amount, and a
  // plain wait is enough.
  if (terminal >= 0) {
    std::string text;
    wait = waitReading(child, terminal, &text);
    if (options.stderrOnTerminal) {
      run.errors = text;
    } else {
      run.output.assign(text.begin(), text.end());
    }
    close(terminalSlave);
    close(terminal);
  } else {
    waitpid(child, &wait, 0);
  }
  // A child killed by SIGKILL (9) gives 137. An ordinary exit with status 137 looks the same.
  run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
  if (!capturedOutput.empty()) run.output = testing_support::readFile(capturedOutput);
  if (!options.stderrOnTerminal) {
    const std::vector<uint8_t> errors = testing_support::readFile(errorPath);
    run.errors.assign(errors.begin(), errors.end());
    std::remove(errorPath.c_str());
  }
  if (!capturedOutput.empty()) std::remove(capturedOutput.c_str());
  if (!options.input.empty()) std::remove(inputPath.c_str());
  return run;
}

std::string freshFolder(const std::string& name) {
  const fs::path folder = testing_support::scratchPath(name);
  // Leftovers of an earlier run go first, so two tests running at once must not share a name.
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder.string();
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory order is unspecified; sorting lets tests compare whole listings.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace cli_test
