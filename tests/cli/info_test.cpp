// lorq info on both formats: by extension, by --from (and its old name --format), from standard input.
#include <gtest/gtest.h>

#include "handset_bits.h"
#include "lorq_runner.h"
#include "picture_fixtures.h"
#include "test_support.h"

namespace cli_test {
namespace {

// Each row is 9 bytes, so the OTB file has 6 + 14 * 9 = 132 bytes. The change from set to clear at
// pixel 36 falls inside the fifth byte, which is F0.
const std::vector<std::string> kLogoRows(14, std::string(36, '#') + std::string(36, '.'));

struct InfoCase {
  const char* fileName;
  std::vector<uint8_t> bytes;
  std::vector<std::string> extraArguments;
  const char* expectedFacts;  // the line after "NAME: "
};

// Each case writes its bytes under its own name and compares the whole output, so an extra line or
// any message on standard error fails it. The sizes follow from the layout: the 300-pixel row
// needs two bytes for its width, one for its height and 38 for its pixels, which with the two
// leading zeros makes 43. The last case holds OTB bytes under a .wbmp name, so it passes only if
// --from outweighs the extension.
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
      {"named.wbmp", otbFile(kLogoRows), {"--from=otb"}, "OTB, 72 x 14, 1 bit per pixel, 132 bytes, Nokia Logo Bitmap"},
  };
  const std::string folder = freshFolder("info");
  for (const InfoCase& c : cases) {
    // Names the case in a failure, since all cases share the same expectations.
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

// The argument "-" stands for standard input, which has no extension to go by, so --from supplies
// the format. The output then says "standard input" where a file's path would be.
TEST(Info, ReadsStandardInputInMemoryWithAFormat) {
  LorqOptions options;
  options.input = otbFile(kLogoRows);
  const LorqRun run = runLorq({"info", "--from", "otb", "-"}, options);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.outputText(), "standard input: OTB, 72 x 14, 1 bit per pixel, 132 bytes, Nokia Logo Bitmap\n");
}

// The good file comes first and the two bad ones fail in different ways. Both messages must
// appear, in argument order, which shows that the run goes on after the missing file while its
// status 3 is kept.
TEST(Info, GoesThroughEveryFileAndAnswersTheFirstFailure) {
  const std::string folder = freshFolder("info-several");
  testing_support::writeFile(folder + "/a.wbmp", wbmpFile({"#."}));
  // Two bytes, where an OTB header takes six.
  testing_support::writeFile(folder + "/broken.otb", {0x10, 0x00});
  const LorqRun run = runLorq({"info", folder + "/a.wbmp", folder + "/missing.otb", folder + "/broken.otb"});
  EXPECT_EQ(run.status, 3) << "the first failure, a missing file";
  EXPECT_EQ(run.outputText(), folder + "/a.wbmp: WBMP, 2 x 1, 1 bit per pixel, 5 bytes, Wireless Mono Bitmap\n");
  EXPECT_EQ(run.errors, "lorq: " + folder + "/missing.otb: no such file\n" + "lorq: " + folder +
                            "/broken.otb: not a well-formed OTB file (it ends inside its header)\n");
}

}  // namespace
}  // namespace cli_test

namespace cli_test {
namespace {

// The PNG bytes sit under an .otb name and no --from is given, so the answer PNG can come only
// from the content. File sizes are taken from the generated bytes, because they depend on the
// encoder.
TEST(Info, DescribesEveryPictureItReadsByItsBytesWhateverItsName) {
  const std::string folder = freshFolder("info-pictures");
  const std::vector<uint8_t> png = pngBytes(imageFromRows({"#.#", ".#."}));
  testing_support::writeFile(folder + "/renamed.otb", png);
  const std::vector<uint8_t> gif = gifBytes(4, 1, {kBlack, kWhite}, {0, 1, 0, 1}, -1, false);
  testing_support::writeFile(folder + "/logo.gif", gif);
  const LorqRun run = runLorq({"info", folder + "/renamed.otb", folder + "/logo.gif"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.outputText(), folder + "/renamed.otb: PNG, 3 x 2, 8-bit RGBA, " + std::to_string(png.size()) +
                                  " bytes\n" + folder + "/logo.gif: GIF, 4 x 1, palette of 2, " +
                                  std::to_string(gif.size()) + " bytes\n");
}

// The first name contains a space and quotes, so its JSON string must have the quotes escaped. A
// failure gets an object too, with error and status in place of the picture's facts, and the same
// message still goes to standard error.
TEST(Info, JsonGivesOneObjectPerFileFailuresIncluded) {
  const std::string folder = freshFolder("info-json");
  testing_support::writeFile(folder + "/a \"quoted\".otb", otbFile({"#."}));
  // The header says 16 x 2, which takes two rows of two bytes after four header bytes, 8 in all;
  // only one pixel byte follows, so the file has 5.
  testing_support::writeFile(folder + "/cut.wbmp", {0x00, 0x00, 0x10, 0x02, 0xFF});
  const LorqRun run = runLorq({"info", "--json", folder + "/a \"quoted\".otb", folder + "/cut.wbmp"});
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.outputText(),
            "{\"file\":\"" + folder +
                "/a \\\"quoted\\\".otb\",\"format\":\"OTB\",\"width\":2,\"height\":1,\"depth\":\"1 bit per pixel\","
                "\"bytes\":7,\"description\":\"Nokia Logo Bitmap\",\"rows\":\"padded\",\"frames\":1,\"frame\":0}\n"
                "{\"file\":\"" +
                folder + "/cut.wbmp\",\"error\":\"" + folder +
                "/cut.wbmp: the header claims 16 x 2 pixels but the file holds 5 bytes (it needs 8): it is cut short "
                "or damaged\",\"status\":4}\n");
  EXPECT_EQ(run.errors, "lorq: " + folder +
                            "/cut.wbmp: the header claims 16 x 2 pixels but the file holds 5 bytes (it needs 8): it is "
                            "cut short or damaged\n");
}

}  // namespace
}  // namespace cli_test
