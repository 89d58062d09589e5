// Pictures read with the colours and the way up a browser shows them: 16-bit PNGs without colour
// chunks are sRGB, gAMA and ICC profiles are honoured, CMYK JPEGs (Adobe's inverted form) and
// gray ones read, and a JPEG's EXIF orientation is turned upright. Checked through a PNG output,
// which keeps the decoded pixels as they are.
#include <gtest/gtest.h>

#include <lcms2.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "lorq_runner.h"
#include "picture_fixtures.h"
#include "test_support.h"

namespace cli_test {
namespace {

using testing_support::readFile;
using testing_support::writeFile;

// What a PNG fixture carries besides its pixels.
struct PngChunks {
  int bitDepth = 8;
  double gamma = 0;  // the gAMA chunk's file gamma, 0: none
  bool srgb = false;
  std::vector<uint8_t> profile;  // iCCP, empty: none
  bool chroma = false;           // a cHRM chunk of sRGB's primaries
};

// A gray PNG of one level (0 to 65535 in 16 bits, 0 to 255 in 8), width x 4.
std::vector<uint8_t> grayPng(uint32_t width, uint32_t level, const PngChunks& chunks) {
  PngForm form;
  form.colourType = PNG_COLOR_TYPE_GRAY;
  form.bitDepth = chunks.bitDepth;
  form.gamma = chunks.gamma;
  form.srgb = chunks.srgb;
  form.profile = chunks.profile;
  form.chroma = chunks.chroma;
  std::vector<uint8_t> samples;
  for (uint32_t i = 0; i < width * 4; ++i) {
    if (chunks.bitDepth == 16) samples.push_back(uint8_t(level >> 8));
    samples.push_back(uint8_t(level));
  }
  return pngOf(form, width, 4, samples);
}

// A gray ICC profile with a plain power curve: linear light for gamma 1.
std::vector<uint8_t> grayProfile(double gamma) {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
  cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  cmsFreeToneCurve(curve);
  return bytes;
}

// The red byte of the first pixel of a PNG conversion of the file.
int decodedLevel(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  writeFile(folder + "/" + name, bytes);
  const LorqRun run = runLorq({"convert", folder + "/" + name, folder + "/out.png"});
  EXPECT_EQ(run.status, 0) << run.errors;
  const Image image = readPng(readFile(folder + "/out.png"));
  return image.pixels.empty() ? -1 : image.pixels[0].r;
}

TEST(ColourInput, PngLevelsAreReadAsBrowsersShowThem) {
  const std::string folder = freshFolder("colour-png");
  struct Case {
    const char* name;
    uint32_t level;
    PngChunks chunks;
    int want;    // the sRGB level
    int within;  // levels off allowed: lcms2's profile transforms round a little differently
  };
  const std::vector<Case> cases = {
      // 16 bits without a colour chunk are sRGB like 8 bits: 6 % stays 16, not 72; the high byte
      // is kept, as browsers keep it (0x10FF is 16, not 17).
      {"16-bit, no chunk", 0x10FF, {16, 0, false, {}}, 16, 0},
      {"8-bit, no chunk", 16, {8, 0, false, {}}, 16, 0},
      {"16-bit, sRGB", 0x8080, {16, 0, true, {}}, 128, 0},
      // Linear light (gAMA 1.0): half the light is sRGB level 188, and 2 of 255 is 22 on the
      // sRGB curve (a plain 2.2 power would give 28).
      {"8-bit, gAMA 1.0", 128, {8, 1.0, false, {}}, 188, 0},
      {"8-bit, gAMA 1.0, dark", 2, {8, 1.0, false, {}}, 22, 0},
      // Within 5 % of 1/2.2 the gamma is sRGB's own: the samples stay as they are; but with a
      // cHRM it is the plain power curve it says, darker than sRGB's in the shadows (20 is 12);
      // a cHRM without a gAMA says nothing.
      {"8-bit, gAMA 0.46", 20, {8, 0.46, false, {}}, 20, 0},
      {"8-bit, gAMA 0.45455 and cHRM", 20, {8, 0.45455, false, {}, true}, 12, 0},
      {"8-bit, cHRM", 20, {8, 0, false, {}, true}, 20, 0},
      // A linear gray profile says the same, and stands ahead of a gAMA that disagrees.
      {"8-bit, linear profile", 128, {8, 0, false, grayProfile(1.0)}, 188, 2},
      {"8-bit, linear profile, gAMA 0.45455", 128, {8, 0.45455, false, grayProfile(1.0)}, 188, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(decodedLevel(folder, "in.png", grayPng(8, c.level, c.chunks)), c.want, c.within);
  }
}

TEST(ColourInput, SixteenBitAndEightBitCopiesConvertAlike) {
  // A gradient photo stored both ways, through the default conversion to a picture message.
  const std::string folder = freshFolder("colour-16-bit");
  std::vector<uint8_t> eight, sixteen;
  for (const int depth : {8, 16}) {
    PngForm form;
    form.colourType = PNG_COLOR_TYPE_RGB;
    form.bitDepth = depth;
    std::vector<uint8_t> samples;
    for (uint32_t y = 0; y < 56; ++y) {
      for (uint32_t x = 0; x < 144; ++x) {
        const uint8_t rgb[3] = {uint8_t(x * 255 / 143), uint8_t(y * 255 / 55), uint8_t((x + y) % 200)};
        for (uint8_t v : rgb) {
          samples.push_back(v);
          if (depth == 16) samples.push_back(v);  // v * 257: the same level in 16 bits
        }
      }
    }
    writeFile(folder + "/in.png", pngOf(form, 144, 56, samples));
    const LorqRun run = runLorq({"convert", "--fit", "72x28", folder + "/in.png", folder + "/out.wbmp"});
    ASSERT_EQ(run.status, 0) << run.errors;
    (depth == 8 ? eight : sixteen) = readFile(folder + "/out.wbmp");
  }
  ASSERT_EQ(eight.size(), sixteen.size());
  size_t differentBits = 0;
  for (size_t i = 0; i < eight.size(); ++i) differentBits += size_t(__builtin_popcount(eight[i] ^ sixteen[i]));
  EXPECT_LE(differentBits, size_t(72 * 28 / 100)) << "at most 1 % of the pixels";
}

// A JPEG of 16 x 8: the left 8 x 8 block `left`, the right one `right`, each given as the
// samples of one pixel, with APP1 bytes when given.
std::vector<uint8_t> jpegOfBlocks(JpegSamples kind, const std::vector<uint8_t>& left, const std::vector<uint8_t>& right,
                                  const std::vector<uint8_t>& app1) {
  std::vector<uint8_t> samples;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      const std::vector<uint8_t>& block = x < 8 ? left : right;
      samples.insert(samples.end(), block.begin(), block.end());
    }
  }
  JpegForm form;
  form.samples = kind;
  form.quality = 95;
  form.app1 = app1;
  return jpegOf(form, 16, 8, samples);
}

Image convertedToPng(const std::string& folder, const std::vector<uint8_t>& jpeg) {
  writeFile(folder + "/in.jpg", jpeg);
  const LorqRun run = runLorq({"convert", folder + "/in.jpg", folder + "/out.png"});
  EXPECT_EQ(run.status, 0) << run.errors;
  return readPng(readFile(folder + "/out.png"));
}

bool near(const Colour& have, int r, int g, int b) {
  return std::abs(have.r - r) <= 8 && std::abs(have.g - g) <= 8 && std::abs(have.b - b) <= 8 && have.a == 255;
}

TEST(ColourInput, GrayAndCmykJpegsReadAsTheirColours) {
  const std::string folder = freshFolder("colour-jpeg");
  // Gray: dark left, light right.
  Image gray = convertedToPng(folder, jpegOfBlocks(JpegSamples::gray, {40}, {220}, {}));
  ASSERT_EQ(gray.width, 16u);
  EXPECT_TRUE(near(gray.at(3, 3), 40, 40, 40));
  EXPECT_TRUE(near(gray.at(12, 3), 220, 220, 220));
  // CMYK with Adobe's marker (libjpeg writes it for CMYK) holds 255 for no ink: left full black
  // ink, right pure cyan.
  Image cmyk = convertedToPng(folder, jpegOfBlocks(JpegSamples::cmyk, {255, 255, 255, 0}, {0, 255, 255, 255}, {}));
  ASSERT_EQ(cmyk.width, 16u);
  EXPECT_TRUE(near(cmyk.at(3, 3), 0, 0, 0)) << int(cmyk.at(3, 3).r);
  EXPECT_TRUE(near(cmyk.at(12, 3), 0, 255, 255)) << int(cmyk.at(12, 3).r) << "," << int(cmyk.at(12, 3).g);
}

TEST(ColourInput, ExifOrientationIsTurnedUpright) {
  const std::string folder = freshFolder("colour-exif");
  struct Case {
    uint8_t orientation;
    uint32_t width, height;
    // Where the black block ends up: the upright pixel that must be black and one that is white.
    uint32_t blackX, blackY, whiteX, whiteY;
  };
  for (const Case& c : std::vector<Case>{{1, 16, 8, 3, 3, 12, 3},
                                         {2, 16, 8, 12, 3, 3, 3},
                                         {3, 16, 8, 12, 3, 3, 3},
                                         {6, 8, 16, 3, 3, 3, 12},
                                         {8, 8, 16, 3, 12, 3, 3}}) {
    SCOPED_TRACE(int(c.orientation));
    const Image upright = convertedToPng(
        folder, jpegOfBlocks(JpegSamples::rgb, {0, 0, 0}, {255, 255, 255}, exifOrientation(c.orientation)));
    ASSERT_EQ(upright.width, c.width);
    ASSERT_EQ(upright.height, c.height);
    EXPECT_TRUE(near(upright.at(c.blackX, c.blackY), 0, 0, 0));
    EXPECT_TRUE(near(upright.at(c.whiteX, c.whiteY), 255, 255, 255));
  }
}

// Fitting a small box, a large JPEG is decoded smaller (libjpeg's scaling of its blocks, to at
// least twice the box's longer side each way): the picture still comes out at the fitted size,
// its proportions kept, its parts where they were.
TEST(ColourInput, ALargeJpegFitsASmallBoxAsItShows) {
  const std::string folder = freshFolder("colour-jpeg-fit");
  Image big(1600, 1200, kWhite);
  for (uint32_t y = 0; y < 1200; ++y) {
    for (uint32_t x = 0; x < 800; ++x) big.at(x, y) = Colour{0, 0, 0, 255};
  }
  for (uint32_t y = 0; y < 300; ++y) {
    for (uint32_t x = 1200; x < 1600; ++x) big.at(x, y) = Colour{0, 0, 255, 255};  // blue, top right
  }
  writeFile(folder + "/big.jpg", jpegBytes(big, 90));
  const LorqRun run = runLorq({"convert", "--fit", "72x28", folder + "/big.jpg", folder + "/out.png"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const Image fitted = readPng(readFile(folder + "/out.png"));
  ASSERT_EQ(fitted.width, 37u);  // 1600 x 1200 in 72 x 28
  ASSERT_EQ(fitted.height, 28u);
  EXPECT_TRUE(near(fitted.at(5, 14), 0, 0, 0));
  EXPECT_TRUE(near(fitted.at(24, 20), 255, 255, 255));
  EXPECT_TRUE(near(fitted.at(33, 2), 0, 0, 255));
}

}  // namespace
}  // namespace cli_test
