// lorq show and convert --show: pictures drawn with half blocks, two pixels a character cell.
#include <gtest/gtest.h>

#include "handset_bits.h"
#include "lorq_runner.h"
#include "picture_fixtures.h"
#include "test_support.h"

namespace cli_test {
namespace {

using testing_support::writeFile;

const char* kUpper = "\xE2\x96\x80";
const char* kLower = "\xE2\x96\x84";
const char* kFull = "\xE2\x96\x88";

TEST(Show, DrawsOtbAndWbmpOnePixelAColumnTwoRowsACell) {
  const std::string folder = freshFolder("show");
  // Rows 0 and 1 make the first line of cells, row 2 the second (with nothing below it).
  const std::vector<std::string> rows = {"##..", "#.#.", ".#.#"};
  writeFile(folder + "/logo.otb", otbFile(rows));
  std::vector<std::string> negative = rows;
  for (std::string& row : negative) {
    for (char& c : row) c = c == '#' ? '.' : '#';  // a set bit is white in WBMP
  }
  writeFile(folder + "/logo.wbmp", wbmpFile(negative));
  const std::string cells = std::string(kFull) + kUpper + kLower + " \n" + " " + kUpper + " " + kUpper + "\n";
  const LorqRun run = runLorq({"show", folder + "/logo.otb", folder + "/logo.wbmp"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.outputText(),
            folder + "/logo.otb: OTB, 4 x 3\n" + cells + "\n" + folder + "/logo.wbmp: WBMP, 4 x 3\n" + cells);
}

TEST(Show, ScalesDownOnlyWhatIsWiderThanTheTerminal) {
  const std::string folder = freshFolder("show-wide");
  writeFile(folder + "/wide.wbmp", wbmpFile({std::string(40, '.'), std::string(40, '.')}));
  const LorqRun run = runLorq({"show", "--width", "10", folder + "/wide.wbmp"});
  ASSERT_EQ(run.status, 0) << run.errors;
  std::string inked;
  for (int i = 0; i < 10; ++i) inked += kUpper;  // one row of ink over the terminal's own background
  EXPECT_EQ(run.outputText(), folder + "/wide.wbmp: WBMP, 40 x 2 (shown at 10 x 1)\n" + inked + "\n");
}

TEST(Show, UsesTheTerminalsColoursOnATerminal) {
  const std::string folder = freshFolder("show-colour");
  writeFile(folder + "/logo.otb", otbFile({"#.", ".#"}));
  LorqOptions options;
  options.stdoutOnTerminal = true;
  options.environment = {{"TERM", "xterm-256color"}};
  const LorqRun run = runLorq({"show", folder + "/logo.otb"}, options);
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::string text = run.outputText();
  // Black over the handset green, then green over black.
  EXPECT_NE(text.find("\033[38;2;0;0;0m\033[48;2;102;204;102m" + std::string(kUpper)), std::string::npos) << text;
  EXPECT_NE(text.find("\033[38;2;102;204;102m\033[48;2;0;0;0m" + std::string(kUpper)), std::string::npos) << text;
}

TEST(Show, ConvertShowsTheResultAsWritten) {
  const std::string folder = freshFolder("convert-show");
  writeFile(folder + "/in.png", pngBytes(imageFromRows({"#.", "##"})));
  const LorqRun run = runLorq({"convert", "--show", folder + "/in.png", folder + "/out.wbmp"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, folder + "/out.wbmp: 2 x 2\n" + std::string(kFull) + kLower + "\n");
  EXPECT_EQ(readWbmp(testing_support::readFile(folder + "/out.wbmp")).rows(), (std::vector<std::string>{".#", ".."}));
}

}  // namespace
}  // namespace cli_test
