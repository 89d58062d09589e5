// Ctrl-C during the filter's work, and the progress bar that its reports drive. The tests press
// Ctrl-C through LORQ_TEST_INTERRUPT_AT_REPORT, which makes lorq send itself SIGINT at a chosen
// progress report, so the stop always lands inside the filter's work.
#include <gtest/gtest.h>

#include "handset_bits.h"
#include "lorq_runner.h"
#include "picture_fixtures.h"
#include "test_support.h"

namespace cli_test {
namespace {

using testing_support::readFile;
using testing_support::writeFile;

// Big enough for the filter to report progress: a WBMP load and a save of a picture that needs a
// colour reduction.
void makeBigInputs(const std::string& folder) {
  writeFile(folder + "/big.wbmp",
            wbmpFile(std::vector<std::string>(1000, std::string(500, '#') + std::string(500, '.'))));
  Image gradient(400, 400);
  for (uint32_t y = 0; y < 400; ++y) {
    for (uint32_t x = 0; x < 400; ++x) gradient.at(x, y) = {uint8_t(x * 255 / 399), uint8_t(y * 255 / 399), 128, 255};
  }
  writeFile(folder + "/big.png", pngBytes(gradient));
  writeFile(folder + "/small.wbmp", wbmpFile({"#."}));
}

LorqOptions interruptAt(int report) {
  LorqOptions options;
  options.environment = {{"LORQ_TEST_INTERRUPT_AT_REPORT", std::to_string(report)}};
  return options;
}

TEST(Interrupt, StopsTheFilterAndLeavesNoOutput) {
  const std::string folder = freshFolder("interrupt");
  makeBigInputs(folder);
  writeFile(folder + "/kept.otb", {'k', 'e', 'p', 't'});
  const std::vector<std::string> before = filesIn(folder);
  struct StopCase {
    std::vector<std::string> arguments;
    int report;
    std::string message;
  };
  const std::vector<StopCase> cases = {
      {{"convert", folder + "/big.wbmp", folder + "/new.png"}, 2, folder + "/big.wbmp: stopped"},  // while loading
      {{"convert", folder + "/big.png", folder + "/new.otb"}, 2, folder + "/new.otb: stopped"},    // while reducing
      {{"convert", folder + "/big.png", folder + "/kept.otb"}, 2, folder + "/kept.otb: stopped"},
      {{"convert", "--dither", "off", folder + "/big.png", folder + "/new.wbmp"}, 4, folder + "/new.wbmp: stopped"},
      {{"convert", "--to", "otb", folder + "/big.png", "-"}, 2, "standard output: stopped"},
      {{"convert", "--to", "otb", "-o", folder, folder + "/big.png", folder + "/small.wbmp"},
       2,
       folder + "/big.otb: stopped"},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.message);
    const LorqRun run = runLorq(c.arguments, interruptAt(c.report));
    EXPECT_EQ(run.status, 130);
    EXPECT_EQ(run.errors, "lorq: " + c.message + "\n") << "a stop ends the run: the next input is not tried";
    EXPECT_TRUE(run.output.empty());
    EXPECT_EQ(filesIn(folder), before);
  }
  EXPECT_EQ(readFile(folder + "/kept.otb"), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
}

TEST(Interrupt, TheFilterStopsAtTheReportAfterCtrlC) {
  const std::string folder = freshFolder("interrupt-reports");
  makeBigInputs(folder);
  LorqOptions options = interruptAt(2);  // the colour reduction's first report
  options.stderrOnTerminal = true;
  const LorqRun run = runLorq({"convert", folder + "/big.png", folder + "/new.otb"}, options);
  EXPECT_EQ(run.status, 130);
  EXPECT_NE(run.errors.find("Quantize..."), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("saving..."), std::string::npos) << "the reduction ended early and no row was saved";
  const std::string message = "lorq: " + folder + "/new.otb: stopped\r\n";
  EXPECT_EQ(run.errors.rfind("\r\033[K" + message), run.errors.size() - message.size() - 4)
      << "the bar is cleared before the message";
}

TEST(Interrupt, WithoutCtrlCTheSameWorkCompletes) {
  const std::string folder = freshFolder("no-interrupt");
  makeBigInputs(folder);
  const LorqRun run = runLorq({"convert", folder + "/big.png", folder + "/big.otb"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "") << "no progress bar when standard error is not a terminal";
  const Bits bits = readOtb(readFile(folder + "/big.otb"));
  EXPECT_TRUE(bits.ok);
  EXPECT_EQ(bits.width, 400u);
}

TEST(ProgressBar, IsDrawnOnATerminalAndClearedAtTheEnd) {
  const std::string folder = freshFolder("progress-bar");
  makeBigInputs(folder);
  LorqOptions options;
  options.stderrOnTerminal = true;
  const LorqRun run = runLorq({"convert", folder + "/big.wbmp", folder + "/big.otb"}, options);
  ASSERT_EQ(run.status, 0) << run.errors;
  for (const char* shown : {"loading...", "preparing...", "saving...", "%", "\r\033[K"}) {
    EXPECT_NE(run.errors.find(shown), std::string::npos) << shown << " in " << run.errors;
  }
  EXPECT_EQ(run.errors.rfind("\r\033[K"), run.errors.size() - 4) << "the line is cleared last";
}

}  // namespace
}  // namespace cli_test

namespace cli_test {
namespace {

// Pictures whose decode counts as work that may run long, for which the stop guard starts: one
// of more than a megabyte (noise, which does not compress) and one of a megapixel (flat, a few KB).
std::vector<uint8_t> megabytePng() {
  Image noise(640, 480);
  uint32_t state = 1;
  for (Colour& pixel : noise.pixels) {
    state = state * 1664525u + 1013904223u;
    pixel = {uint8_t(state >> 24), uint8_t(state >> 16), uint8_t(state >> 8), 255};
  }
  return pngBytes(noise);
}

std::vector<uint8_t> megapixelPng() {
  Image flat(1024, 1024);
  flat.at(0, 0) = kBlack;
  return pngBytes(flat);
}

// A step that cannot stop itself (a library decoding or scaling a whole picture at once, made to
// stall here by LORQ_TEST_STALL_STEP, which says so on standard error if it is not ended while it
// stalls) is ended by the stop guard soon after Ctrl-C. The guard starts with the first large
// work: the decode of a large file or of a large picture, or a small picture's scaling to a large
// canvas.
TEST(Interrupt, AStepThatCannotStopItselfIsEndedByTheGuard) {
  const std::string folder = freshFolder("interrupt-stalled");
  writeFile(folder + "/bytes.png", megabytePng());
  writeFile(folder + "/pixels.png", megapixelPng());
  writeFile(folder + "/small.png", pngBytes(imageFromRows({"#.", ".#"})));
  struct StallCase {
    const char* step;
    std::vector<std::string> arguments;
    std::string stopped;
  };
  for (const StallCase& c : {
           StallCase{"decoding", {"convert", folder + "/bytes.png", folder + "/out.otb"}, "bytes.png"},
           StallCase{"decoding", {"info", folder + "/bytes.png"}, "bytes.png"},
           StallCase{
               "scaling", {"convert", "--fit", "1x1", folder + "/pixels.png", folder + "/out.wbmp"}, "pixels.png"},
           StallCase{"scaling",
                     {"convert", "--canvas", "1024x1024", folder + "/small.png", folder + "/out.wbmp"},
                     "small.png"},
       }) {
    SCOPED_TRACE(c.stopped);
    LorqOptions options;
    options.environment = {{"LORQ_TEST_STALL_STEP", c.step}, {"LORQ_TEST_INTERRUPT_AFTER_MS", "100"}};
    const LorqRun run = runLorq(c.arguments, options);
    EXPECT_EQ(run.status, 130);
    EXPECT_EQ(run.errors, "lorq: " + folder + "/" + c.stopped + ": stopped\n");
    EXPECT_TRUE(run.output.empty());
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"bytes.png", "pixels.png", "small.png"}));
  }
}

TEST(ProgressBar, AStepWithoutRowCountsShowsHowLongItRuns) {
  const std::string folder = freshFolder("busy-line");
  writeFile(folder + "/in.png", megabytePng());
  LorqOptions options;
  options.stderrOnTerminal = true;
  options.environment = {{"LORQ_TEST_STALL_STEP", "decoding"}, {"LORQ_TEST_INTERRUPT_AFTER_MS", "700"}};
  const LorqRun run = runLorq({"convert", folder + "/in.png", folder + "/out.otb"}, options);
  EXPECT_EQ(run.status, 130);
  EXPECT_NE(run.errors.find("\rdecoding       0 s"), std::string::npos) << run.errors;
  const std::string message = "lorq: " + folder + "/in.png: stopped\r\n";
  EXPECT_EQ(run.errors.rfind("\r\033[K" + message), run.errors.size() - message.size() - 4)
      << "the line is cleared before the message: " << run.errors;
}

}  // namespace
}  // namespace cli_test
