// The real operator logos people submit (two-colour GIFs, black on the handset green or on white)
// become OTB files with exactly their black pixels set; a one-colour logo comes out all clear
// (green) or all set (black).
#include <gtest/gtest.h>

#include <filesystem>

#include "handset_bits.h"
#include "lorq_runner.h"
#include "picture_fixtures.h"
#include "test_support.h"

namespace cli_test {
namespace {

bool isDark(const Colour& c) { return (77 * c.r + 150 * c.g + 29 * c.b) >> 8 < 128; }

std::vector<std::string> darkRows(const Image& image) {
  std::vector<std::string> rows;
  for (uint32_t y = 0; y < image.height; ++y) {
    std::string row;
    for (uint32_t x = 0; x < image.width; ++x) row += isDark(image.at(x, y)) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(Logos, EveryRealLogoKeepsExactlyItsBlackPixels) {
  LORQ_REQUIRE_SAMPLES();
  const std::string logos = testing_support::samplesDir() + "logos";
  if (!std::filesystem::is_directory(logos)) GTEST_SKIP() << "logo folder missing: " << logos;
  const std::string folder = freshFolder("logos");
  int converted = 0;
  for (const auto& entry : std::filesystem::directory_iterator(logos)) {
    if (entry.path().extension() != ".gif") continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const Image logo = readGifFile(entry.path().string());
    ASSERT_GT(logo.width, 0u);
    const std::string out = folder + "/" + entry.path().stem().string() + ".otb";
    const LorqRun run = runLorq({"convert", "--dither", "auto", entry.path().string(), out});
    ASSERT_EQ(run.status, 0) << run.errors;
    const Bits bits = readOtb(testing_support::readFile(out));
    ASSERT_TRUE(bits.ok);
    EXPECT_EQ(bits.rows(), darkRows(logo));
    ++converted;
  }
  EXPECT_GT(converted, 0) << "no GIF in " << logos;
}

}  // namespace
}  // namespace cli_test
