// The steps of the preparation on their own: background, resampling, tone, and the reductions
// the command does itself.
#include <gtest/gtest.h>

#include "host/picture/background.h"
#include "host/picture/pipeline.h"
#include "host/picture/resample.h"
#include "host/picture/tone.h"
#include "host/picture/two_colour.h"

namespace {

using picture::GrayImage;
using picture::Image;
using picture::Rgb;

TEST(Steps, ColoursByNameOrCode) {
  EXPECT_EQ(picture::parseColour("white"), (Rgb{255, 255, 255}));
  EXPECT_EQ(picture::parseColour("BLACK"), (Rgb{0, 0, 0}));
  EXPECT_EQ(picture::parseColour("#66CC66"), (Rgb{102, 204, 102}));
  // A three-digit code doubles each digit: f80 reads as ff, 88, 00, which is 255, 136, 0.
  EXPECT_EQ(picture::parseColour("#f80"), (Rgb{255, 136, 0}));
  // In turn: nothing at all, an unknown name, five digits, digits that are not hexadecimal, a code
  // without its #, and seven digits. Each must give no colour rather than a partly read one.
  for (const char* bad : {"", "grey", "#12345", "#ggg", "66cc66", "#1234567"}) {
    EXPECT_FALSE(picture::parseColour(bad).has_value()) << bad;
  }
}

TEST(Steps, TransparencyGoesOverTheBackground) {
  Image image(3, 1);
  // One opaque pixel, one fully transparent and one half covered. Over black the last gives 255 *
  // 128 / 255 = 128, the second loses its colour entirely, and all three come out with alpha 255.
  const uint8_t pixels[12] = {10, 20, 30, 255, 200, 100, 0, 0, 255, 255, 255, 128};
  std::copy(pixels, pixels + 12, image.rgba.begin());
  picture::composite(image, {0, 0, 0});
  const std::vector<uint8_t> want = {10, 20, 30, 255, 0, 0, 0, 255, 128, 128, 128, 255};
  EXPECT_EQ(image.rgba, want);
}

TEST(Steps, AnExactReductionAveragesBlocks) {
  // A 4 x 2 picture halved: each new pixel the mean of a 2 x 2 block.
  Image image(4, 2);
  const uint8_t levels[8] = {0, 0, 255, 255, 0, 255, 255, 255};
  for (int i = 0; i < 8; ++i) {
    image.rgba[4 * i] = image.rgba[4 * i + 1] = image.rgba[4 * i + 2] = levels[i];
    image.rgba[4 * i + 3] = 255;
  }
  const Image half = picture::resample(image.view(), {2, 1});
  // Stops here on a wrong size, since the checks below index into the second pixel.
  ASSERT_EQ(half.rgba.size(), 8u);
  // The left block holds 0, 0, 0 and 255, a mean of 63.75; the tolerance leaves the rounding open.
  // The right block is 255 throughout, so it must be exact.
  EXPECT_NEAR(half.rgba[0], 64, 1);
  EXPECT_EQ(half.rgba[4], 255);
}

TEST(Steps, ToneStretchClipsOnePercentAtEachEnd) {
  picture::Histogram histogram{};
  // 100 levels of 10 pixels make 1000, so one percent is 10 pixels: a single level at each end.
  for (int v = 100; v < 200; ++v) histogram[v] = 10;
  const picture::ToneMap map = picture::stretchedTone(histogram, 0.01);
  EXPECT_EQ(map[100], 0);
  EXPECT_EQ(map[199], 255);
  EXPECT_NEAR(map[150], 128, 2);
  // Levels below the clipped end map to black too, even where the histogram has no pixels.
  EXPECT_EQ(map[50], 0);
  picture::Histogram single{};
  single[77] = 5;
  EXPECT_EQ(picture::stretchedTone(single, 0.01)[77], 77) << "one level is left as it is";
}

TEST(Steps, AtkinsonKeepsPlainAreasPlainAndDropsPartOfTheError) {
  GrayImage flat(16, 16);
  // With three quarters of each error passed on, the value at a pixel builds up to at most 20 / (1
  // - 0.75) = 80, still nearer black than white. Passing on the whole error would let it grow
  // until a white dot appeared.
  std::fill(flat.level.begin(), flat.level.end(), uint8_t(20));
  picture::ditherAtkinson(flat, picture::kAtkinsonShare);
  // Near-black: with a quarter of each error dropped, no white dot ever appears.
  for (uint8_t v : flat.level) EXPECT_EQ(v, 0);
  GrayImage mid(16, 16);
  std::fill(mid.level.begin(), mid.level.end(), uint8_t(128));
  picture::ditherAtkinson(mid, picture::kAtkinsonShare);
  size_t white = 0;
  for (uint8_t v : mid.level) {
    EXPECT_TRUE(v == 0 || v == 255);
    white += v == 255;
  }
  // The exact count depends on how the errors fall at the borders, so only a broad middle range is
  // asked for: more than 64 and fewer than 192 of 256 dots.
  EXPECT_GT(white, 256u / 4);
  EXPECT_LT(white, 256u * 3 / 4);
}

TEST(Steps, ThePreparedPictureIsExactlyTwoColoursUnlessTheFilterDithers) {
  Image photo(64, 32);
  for (uint32_t y = 0; y < 32; ++y) {
    for (uint32_t x = 0; x < 64; ++x) {
      uint8_t* p = photo.pixel(x, y);
      p[0] = uint8_t(x * 4);
      p[1] = uint8_t(y * 8);
      p[2] = uint8_t(x * 2 + y);
      // The eight transparent columns make the preparation fill in its background as well.
      p[3] = uint8_t(x < 8 ? 0 : 255);
    }
  }
  for (picture::Method method : {picture::Method::automatic, picture::Method::atkinson, picture::Method::ordered,
                                 picture::Method::none, picture::Method::floydSteinberg}) {
    picture::Settings settings;
    settings.method = method;
    settings.geometry = picture::Geometry::canvas;
    settings.box = {72, 28};
    const picture::Prepared prepared = picture::prepare(photo.view(), settings);
    ASSERT_EQ(prepared.image.width, 72u);
    ASSERT_EQ(prepared.image.height, 28u);
    EXPECT_EQ(prepared.filterDithers, method == picture::Method::floydSteinberg);
    for (size_t i = 0; i < prepared.image.pixelCount(); ++i) {
      const uint8_t* p = prepared.image.rgba.data() + 4 * i;
      ASSERT_EQ(p[3], 255);
      ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << "gray";
      // When the filter is left to dither, the picture keeps its gray levels, so only the equal
      // channels and full alpha are checked.
      if (!prepared.filterDithers) {
        ASSERT_TRUE(p[0] == 0 || p[0] == 255) << "two colours";
      }
    }
  }
}

}  // namespace
