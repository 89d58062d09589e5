// lorq convert prepares a picture for a handset: drawings come back exactly whatever scaling or
// JPEG saving they went through, --canvas gives exactly its size, and each reduction option does
// what it says (--threshold, --dither, --normalize, --background).
#include <gtest/gtest.h>

#include <cmath>

#include "handset_bits.h"
#include "lorq_runner.h"
#include "picture_fixtures.h"
#include "test_support.h"

namespace cli_test {
namespace {

using testing_support::readFile;
using testing_support::writeFile;

// A small logo with strokes one pixel wide and one-pixel gaps, on the handset green.
const std::vector<std::string> kLogo = {
    "gggggggggggggggggggggggg", "g##g#g#ggg###gg#ggg#g##g", "g#gg#g#gggg#ggg##g##g#gg", "g#gg###gggg#ggg#g#g#g##g",
    "g#gg#g#gggg#ggg#ggg#gg#g", "g##g#g#ggg###gg#ggg#g##g", "gggggggggggggggggggggggg", "gggggggggggggggggggggggg",
};

std::vector<std::string> darkRowsOf(const std::vector<std::string>& rows) {
  std::vector<std::string> dark = rows;
  for (std::string& row : dark) {
    for (char& c : row) c = c == '#' ? '#' : '.';
  }
  return dark;
}

Colour gray(uint8_t level) { return {level, level, level, 255}; }

// Each pixel a factor x factor block.
Image nearestEnlarged(const Image& image, uint32_t factor) {
  Image big(image.width * factor, image.height * factor);
  for (uint32_t y = 0; y < big.height; ++y) {
    for (uint32_t x = 0; x < big.width; ++x) big.at(x, y) = image.at(x / factor, y / factor);
  }
  return big;
}

// Bilinear interpolation between pixel centres, as image editors enlarge.
Image bilinearEnlarged(const Image& image, uint32_t factor) {
  Image big(image.width * factor, image.height * factor);
  const auto channel = [&](uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, double fx, double fy, int k) {
    const auto value = [&](uint32_t x, uint32_t y) {
      const Colour& c = image.at(x, y);
      return double(k == 0 ? c.r : k == 1 ? c.g : c.b);
    };
    const double top = value(x0, y0) * (1 - fx) + value(x1, y0) * fx;
    const double bottom = value(x0, y1) * (1 - fx) + value(x1, y1) * fx;
    return uint8_t(std::lround(top * (1 - fy) + bottom * fy));
  };
  for (uint32_t y = 0; y < big.height; ++y) {
    const double sy = std::max(0.0, std::min((y + 0.5) / factor - 0.5, double(image.height - 1)));
    const uint32_t y0 = uint32_t(sy), y1 = std::min(y0 + 1, image.height - 1);
    for (uint32_t x = 0; x < big.width; ++x) {
      const double sx = std::max(0.0, std::min((x + 0.5) / factor - 0.5, double(image.width - 1)));
      const uint32_t x0 = uint32_t(sx), x1 = std::min(x0 + 1, image.width - 1);
      big.at(x, y) = {channel(x0, x1, y0, y1, sx - x0, sy - y0, 0), channel(x0, x1, y0, y1, sx - x0, sy - y0, 1),
                      channel(x0, x1, y0, y1, sx - x0, sy - y0, 2), 255};
    }
  }
  return big;
}

LorqRun convert(const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {"convert"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return runLorq(all);
}

Bits convertToOtb(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes,
                  const std::vector<std::string>& options) {
  writeFile(folder + "/" + name, bytes);
  std::vector<std::string> arguments = options;
  arguments.insert(arguments.end(), {folder + "/" + name, folder + "/out.otb"});
  const LorqRun run = convert(arguments);
  EXPECT_EQ(run.status, 0) << run.errors;
  return readOtb(readFile(folder + "/out.otb"));
}

size_t setBits(const Bits& bits) {
  size_t count = 0;
  for (bool b : bits.set) count += b;
  return count;
}

TEST(Pipeline, AScaledOrJpegSavedLogoComesBackExactly) {
  const std::string folder = freshFolder("pipeline-logo");
  const Image logo = imageFromRows(kLogo);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"nearest-x3.png", pngBytes(nearestEnlarged(logo, 3))},
      {"nearest-x8.png", pngBytes(nearestEnlarged(logo, 8))},
      {"bilinear-x2.png", pngBytes(bilinearEnlarged(logo, 2))},
      {"bilinear-x4.png", pngBytes(bilinearEnlarged(logo, 4))},
      {"jpeg-q75.jpg", jpegBytes(logo, 75)},
      {"nearest-x4-q75.jpg", jpegBytes(nearestEnlarged(logo, 4), 75)},
      {"bilinear-x3-q80.jpg", jpegBytes(bilinearEnlarged(logo, 3), 80)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bits bits = convertToOtb(folder, c.name, c.bytes, {"--fit", "24x8"});
    ASSERT_TRUE(bits.ok);
    EXPECT_EQ(bits.rows(), darkRowsOf(kLogo));
  }
}

TEST(Pipeline, CanvasGivesExactlyItsSizeFittedOrCropped) {
  const std::string folder = freshFolder("pipeline-canvas");
  struct Case {
    uint32_t width, height;
  };
  for (const Case& c : std::vector<Case>{{400, 100}, {30, 100}, {5, 3}, {72, 28}, {1, 500}, {1000, 1}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    writeFile(folder + "/black.png", pngBytes(Image(c.width, c.height, kBlack)));
    for (bool crop : {false, true}) {
      std::vector<std::string> arguments = {"--canvas", "72x28"};
      if (crop) arguments.push_back("--crop");
      arguments.insert(arguments.end(), {folder + "/black.png", folder + "/out.otb"});
      const LorqRun run = convert(arguments);
      ASSERT_EQ(run.status, 0) << run.errors;
      const Bits bits = readOtb(readFile(folder + "/out.otb"));
      ASSERT_TRUE(bits.ok);
      EXPECT_EQ(bits.width, 72u);
      EXPECT_EQ(bits.height, 28u);
      // Cropped, the picture covers the canvas; fitted, a picture of other proportions leaves
      // white bands on two sides, and the middle is the picture.
      EXPECT_TRUE(bits.at(35, 13));
      if (crop) {
        EXPECT_EQ(setBits(bits), size_t(72 * 28));
      } else if (c.width * 28 > c.height * 72) {
        EXPECT_FALSE(bits.at(36, 0));
        EXPECT_FALSE(bits.at(36, 27));
      } else if (c.width * 28 < c.height * 72) {
        EXPECT_FALSE(bits.at(0, 14));
        EXPECT_FALSE(bits.at(71, 14));
      }
    }
  }
}

TEST(Pipeline, CanvasCropCutsTheOverflowEvenlyFromBothSides) {
  // A wide picture whose left and right quarters are black: covering 72 x 28 cuts a quarter from
  // each side, so what shows is the white middle with black edges just reaching in.
  const std::string folder = freshFolder("pipeline-crop");
  Image wide(144, 28, kWhite);
  for (uint32_t y = 0; y < 28; ++y) {
    for (uint32_t x = 0; x < 36; ++x) wide.at(x, y) = wide.at(143 - x, y) = kBlack;
  }
  const Bits bits = convertToOtb(folder, "wide.png", pngBytes(wide), {"--canvas", "72x28", "--crop"});
  ASSERT_TRUE(bits.ok);
  ASSERT_EQ(bits.width, 72u);
  EXPECT_EQ(setBits(bits), 0u) << "the black quarters are cut exactly: " << bits.rows()[0];
}

TEST(Pipeline, ThresholdIsTheLevelOfGrayThatTurnsBlack) {
  const std::string folder = freshFolder("pipeline-threshold");
  struct Case {
    uint8_t level;
    const char* threshold;
    bool black;
  };
  // 40 % and 60 % of white, as sRGB levels.
  for (const Case& c : std::vector<Case>{{102, "50%", true},
                                         {153, "50%", false},
                                         {153, "61%", true},
                                         {102, "39%", false},
                                         {0, "0%", false},
                                         {254, "100%", true},
                                         {255, "100%", false}}) {
    SCOPED_TRACE(std::to_string(c.level) + " at " + c.threshold);
    const Bits bits =
        convertToOtb(folder, "flat.png", pngBytes(Image(16, 8, gray(c.level))), {"--threshold", c.threshold});
    ASSERT_TRUE(bits.ok);
    EXPECT_EQ(setBits(bits), c.black ? size_t(16 * 8) : 0u);
  }
}

// A gradient photo: every level from black to white across 128 columns.
Image gradient(uint32_t width, uint32_t height, uint8_t from, uint8_t to) {
  Image image(width, height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) image.at(x, y) = gray(uint8_t(from + (to - from) * x / (width - 1)));
  }
  return image;
}

TEST(Pipeline, EachDitherMethodGivesTwoColoursThatKeepTheTone) {
  const std::string folder = freshFolder("pipeline-dither");
  writeFile(folder + "/gradient.png", pngBytes(gradient(128, 32, 0, 255)));
  for (const char* method : {"fs", "atkinson", "ordered", "auto"}) {
    SCOPED_TRACE(method);
    const LorqRun run = convert({"--dither", method, folder + "/gradient.png", folder + "/out.wbmp"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const Bits bits = readWbmp(readFile(folder + "/out.wbmp"));
    ASSERT_TRUE(bits.ok);
    // In WBMP a set bit is white: the share of white grows from the dark side to the light one,
    // and the darkest and lightest columns are plain.
    size_t quarter[4] = {0, 0, 0, 0};
    for (uint32_t y = 0; y < 32; ++y) {
      for (uint32_t x = 0; x < 128; ++x) quarter[x / 32] += bits.at(x, y);
      EXPECT_FALSE(bits.at(0, y));
      EXPECT_TRUE(bits.at(127, y));
    }
    EXPECT_LT(quarter[0], quarter[1]);
    EXPECT_LT(quarter[1], quarter[2]);
    EXPECT_LT(quarter[2], quarter[3]);
    // Neither a threshold (one run per row) nor empty halves: the middle quarters are mixed.
    EXPECT_GT(quarter[1], 32u * 32 / 20);
    EXPECT_LT(quarter[2], 32u * 32 * 19 / 20);
  }
}

TEST(Pipeline, OrderedDitheringRepeatsEveryEightPixels) {
  const std::string folder = freshFolder("pipeline-ordered");
  const Bits bits = convertToOtb(folder, "flat.png", pngBytes(Image(32, 16, gray(128))), {"--dither", "ordered"});
  ASSERT_TRUE(bits.ok);
  EXPECT_EQ(setBits(bits), size_t(32 * 16 / 2)) << "half of each 8 x 8 cell at the middle level";
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 24; ++x) {
      EXPECT_EQ(bits.at(x, y), bits.at(x + 8, y + 8)) << x << "," << y;
    }
  }
}

TEST(Pipeline, AliasesOfTheOldDitherWordsGiveTheSameFiles) {
  const std::string folder = freshFolder("pipeline-aliases");
  writeFile(folder + "/gradient.png", pngBytes(gradient(64, 16, 20, 230)));
  const auto output = [&](const char* method) {
    const LorqRun run = convert({"--dither", method, folder + "/gradient.png", folder + "/out.otb"});
    EXPECT_EQ(run.status, 0) << run.errors;
    return readFile(folder + "/out.otb");
  };
  EXPECT_EQ(output("on"), output("fs"));
  EXPECT_EQ(output("off"), output("none"));
  EXPECT_NE(output("fs"), output("none"));
}

TEST(Pipeline, NormalizeStretchesADullPictureToTheFullRange) {
  // Every level below half: a plain 50 % threshold makes it all black; stretched first, the
  // lighter half of it turns white.
  const std::string folder = freshFolder("pipeline-normalize");
  writeFile(folder + "/dull.png", pngBytes(gradient(64, 8, 60, 120)));
  for (bool normalize : {false, true}) {
    std::vector<std::string> arguments = {"--threshold", "50%"};
    if (normalize) arguments.push_back("--normalize");
    arguments.insert(arguments.end(), {folder + "/dull.png", folder + "/out.otb"});
    const LorqRun run = convert(arguments);
    ASSERT_EQ(run.status, 0) << run.errors;
    const Bits bits = readOtb(readFile(folder + "/out.otb"));
    ASSERT_TRUE(bits.ok);
    if (!normalize) {
      EXPECT_EQ(setBits(bits), size_t(64 * 8));
      continue;
    }
    for (uint32_t y = 0; y < 8; ++y) {
      EXPECT_TRUE(bits.at(10, y));
      EXPECT_FALSE(bits.at(54, y));
    }
  }
}

TEST(Pipeline, ABlackBackgroundRescuesWhiteOnTransparency) {
  const std::string folder = freshFolder("pipeline-background");
  std::vector<std::string> rows = {"        ", " ###### ", " #    # ", " ###### ", "        "};
  Image logo = imageFromRows(rows);
  for (Colour& c : logo.pixels) {
    if (c == kBlack) c = kWhite;  // white ink; the rest stays transparent
  }
  writeFile(folder + "/white.png", pngBytes(logo));
  // On the default white it is white on white: nothing to see.
  EXPECT_EQ(setBits(convertToOtb(folder, "white.png", pngBytes(logo), {})), 0u);
  // On black the ink shows: in OTB the black background is set, the white ink clear.
  const Bits bits = convertToOtb(folder, "white.png", pngBytes(logo), {"--background", "black"});
  ASSERT_TRUE(bits.ok);
  std::vector<std::string> want;
  for (const std::string& row : rows) {
    std::string line;
    for (char c : row) line += c == '#' ? '.' : '#';
    want.push_back(line);
  }
  EXPECT_EQ(bits.rows(), want);
  // A colour by its code works the same way.
  EXPECT_EQ(convertToOtb(folder, "white.png", pngBytes(logo), {"--background", "#000000"}).rows(), want);
}

}  // namespace
}  // namespace cli_test
