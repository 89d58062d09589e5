// lorq info on both formats: by extension, by --format, from standard input.
#include <gtest/gtest.h>

#include "handset_bits.h"
#include "lorq_runner.h"
#include "test_support.h"

namespace cli_test {
namespace {

const std::vector<std::string> kLogoRows(14, std::string(36, '#') + std::string(36, '.'));

struct InfoCase {
  const char* fileName;
  std::vector<uint8_t> bytes;
  std::vector<std::string> extraArguments;
  const char* expectedFacts;  // the line after "NAME: "
};

TEST(Info, TellsFormatSizeDepthFileSizeAndDescription) {
  const std::vector<InfoCase> cases = {
      {"logo.otb", otbFile(kLogoRows), {}, "OTB, 72 x 14, 1 bit per pixel, 132 bytes, Nokia Logo Bitmap"},
      {"logo.gsm", otbFile(kLogoRows), {}, "OTB, 72 x 14, 1 bit per pixel, 132 bytes, Nokia Logo Bitmap"},
      {"pair.wbmp",
       wbmpFile({"#.#.#.#.", "........"}),
       {},
       "WBMP, 8 x 2, 1 bit per pixel, 6 bytes, Wireless Mono Bitmap"},
      {"wide.wbm",
       wbmpFile({std::string(300, '.')}),
       {},
       "WBMP, 300 x 1, 1 bit per pixel, 43 bytes, Wireless Mono Bitmap"},
      {"no-extension",
       wbmpFile({"#"}),
       {"--format", "wbmp"},
       "WBMP, 1 x 1, 1 bit per pixel, 5 bytes, Wireless Mono Bitmap"},
      {"named.wbmp",
       otbFile(kLogoRows),
       {"--format=otb"},
       "OTB, 72 x 14, 1 bit per pixel, 132 bytes, Nokia Logo Bitmap"},
  };
  const std::string folder = freshFolder("info");
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(c.fileName);
    const std::string path = folder + "/" + c.fileName;
    testing_support::writeFile(path, c.bytes);
    std::vector<std::string> arguments = {"info"};
    arguments.insert(arguments.end(), c.extraArguments.begin(), c.extraArguments.end());
    arguments.push_back(path);
    const LorqRun run = runLorq(arguments);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.outputText(), path + ": " + c.expectedFacts + "\n");
    EXPECT_EQ(run.errors, "");
  }
}

TEST(Info, ReadsStandardInputInMemoryWithAFormat) {
  LorqOptions options;
  options.input = otbFile(kLogoRows);
  const LorqRun run = runLorq({"info", "--format", "otb", "-"}, options);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.outputText(), "standard input: OTB, 72 x 14, 1 bit per pixel, 132 bytes, Nokia Logo Bitmap\n");
}

TEST(Info, GoesThroughEveryFileAndAnswersTheFirstFailure) {
  const std::string folder = freshFolder("info-several");
  testing_support::writeFile(folder + "/a.wbmp", wbmpFile({"#."}));
  testing_support::writeFile(folder + "/broken.otb", {0x10, 0x00});
  const LorqRun run = runLorq({"info", folder + "/a.wbmp", folder + "/missing.otb", folder + "/broken.otb"});
  EXPECT_EQ(run.status, 3) << "the first failure, a missing file";
  EXPECT_EQ(run.outputText(), folder + "/a.wbmp: WBMP, 2 x 1, 1 bit per pixel, 5 bytes, Wireless Mono Bitmap\n");
  EXPECT_EQ(run.errors, "lorq: " + folder + "/missing.otb: the input could not be opened (MISS)\n" + "lorq: " + folder +
                            "/broken.otb: not a well-formed file of its format (BADI)\n");
}

}  // namespace
}  // namespace cli_test
