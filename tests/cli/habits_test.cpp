// What people expect of a command-line tool: a batch into a folder that is made when missing,
// several conversions at once, a quiet end when the reader of a pipe goes away, no binary on a
// terminal, the version.
#include <gtest/gtest.h>

#include <filesystem>

#include "handset_bits.h"
#include "lorq_runner.h"
#include "picture_fixtures.h"
#include "test_support.h"

namespace cli_test {
namespace {

using testing_support::readFile;
using testing_support::writeFile;

// Twelve small pictures, each with its own pattern, and their expected WBMP rows.
std::vector<std::string> makeBatch(const std::string& folder, std::vector<std::vector<std::string>>* rows) {
  std::vector<std::string> inputs;
  for (int i = 0; i < 12; ++i) {
    std::vector<std::string> picture = {std::string(size_t(i + 1), '#') + ".", "." + std::string(size_t(i + 1), '#')};
    const std::string path = folder + "/p" + std::to_string(i) + (i % 2 ? ".png" : ".otb");
    if (i % 2) {
      writeFile(path, pngBytes(imageFromRows(picture)));
    } else {
      writeFile(path, otbFile(picture));
    }
    for (std::string& row : picture) {
      for (char& c : row) c = c == '#' ? '.' : '#';  // black is a clear bit in WBMP
    }
    rows->push_back(picture);
    inputs.push_back(path);
  }
  return inputs;
}

TEST(Habits, ABatchGoesIntoAFolderMadeWhenMissingOnAnyNumberOfThreads) {
  const std::string folder = freshFolder("batch");
  std::vector<std::vector<std::string>> rows;
  const std::vector<std::string> inputs = makeBatch(folder, &rows);
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    const std::string out = folder + "/out-" + jobs + "/deeper/";  // a trailing slash and two new levels
    std::filesystem::remove_all(folder + "/out-" + std::string(jobs));
    std::vector<std::string> arguments = {"convert", "-j", jobs, "--to", "wbmp", "-o", out};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    const LorqRun run = runLorq(arguments);
    ASSERT_EQ(run.status, 0) << run.errors;
    for (size_t i = 0; i < inputs.size(); ++i) {
      EXPECT_EQ(readWbmp(readFile(out + "p" + std::to_string(i) + ".wbmp")).rows(), rows[i]) << i;
    }
  }
  // A failure among many threads: the others still convert, the status is the failure's, and the
  // message names the file with one slash between folder and name.
  writeFile(folder + "/broken.wbmp", {0x00, 0x00, 0x08});
  std::vector<std::string> arguments = {"convert", "-j4", "--to", "png", "-o", folder + "/mixed//"};
  arguments.insert(arguments.end(), inputs.begin(), inputs.end());
  arguments.push_back(folder + "/broken.wbmp");
  const LorqRun run = runLorq(arguments);
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.errors, "lorq: " + folder + "/broken.wbmp: not a well-formed WBMP file (it ends inside its header)\n");
  EXPECT_EQ(filesIn(folder + "/mixed").size(), inputs.size());
}

TEST(Habits, AReaderThatGoesAwayEndsTheRunQuietly) {
  const std::string folder = freshFolder("closed-pipe");
  writeFile(folder + "/a.wbmp", wbmpFile({"#."}));
  // Standard output is a pipe whose reader has closed it before lorq writes.
  const std::string script = "exec 3>&1; { \"" + std::string(LORQ_CLI_PATH) + "\" info " + folder + "/a.wbmp " +
                             folder + "/a.wbmp; echo \"status $?\" >&3; } | true";
  FILE* shell = popen(("sh -c '" + script + "' 2>&1").c_str(), "r");
  ASSERT_NE(shell, nullptr);
  std::string said;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, shell) != nullptr) said += buffer;
  pclose(shell);
  EXPECT_TRUE(said == "status 141\n" || said == "status 0\n") << said;  // 0 when lorq wrote before true closed it
}

TEST(Habits, NoBinaryPictureOnATerminalAndTheVersionOnRequest) {
  const std::string folder = freshFolder("terminal");
  writeFile(folder + "/a.wbmp", wbmpFile({"#."}));
  LorqOptions options;
  options.stdoutOnTerminal = true;
  const LorqRun run = runLorq({"convert", "--to", "png", folder + "/a.wbmp", "-"}, options);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.errors, "lorq: standard output is a terminal: send the picture to a file or a pipe\n");
  EXPECT_TRUE(run.output.empty());
}

TEST(Habits, TellsItsVersion) {
  const LorqRun run = runLorq({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.outputText().rfind("lorq ", 0), 0u) << run.outputText();
}

}  // namespace
}  // namespace cli_test
