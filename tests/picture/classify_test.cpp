// The decision between a drawing and a photo, and the levels it is made from.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "host/picture/classify.h"
#include "host/picture/survey.h"

namespace {

using picture::Image;

Image filled(uint32_t width, uint32_t height, const std::function<uint8_t(uint32_t, uint32_t)>& level) {
  Image image(width, height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = image.pixel(x, y);
      p[0] = p[1] = p[2] = level(x, y);
      p[3] = 255;
    }
  }
  return image;
}

bool isDrawing(const Image& image) {
  return picture::classify(picture::surveyPicture(image.view(), {255, 255, 255})).drawing;
}

uint8_t clamped(int v) { return uint8_t(std::max(0, std::min(255, v))); }

TEST(Classify, DrawingsStayDrawingsThroughNoiseAndSoftEdges) {
  std::mt19937 random(7);
  // Stripes of ink 3 pixels wide on paper, with a one-pixel softened edge and noise of up to 8
  // levels on every pixel, as a JPEG encoder leaves it.
  const Image noisy = filled(120, 60, [&](uint32_t x, uint32_t) {
    const uint32_t phase = x % 10;
    const int base = phase < 3 ? 20 : phase == 3 ? 110 : 200;
    return clamped(base + int(random() % 17) - 8);
  });
  EXPECT_TRUE(isDrawing(noisy));
  // Three flat colours and their edges are still a drawing.
  EXPECT_TRUE(isDrawing(filled(90, 30, [](uint32_t x, uint32_t) { return uint8_t(x < 30 ? 0 : x < 60 ? 128 : 255); })));
  // So is any picture of two levels, even one without a flat pixel.
  EXPECT_TRUE(isDrawing(filled(40, 40, [](uint32_t x, uint32_t y) { return uint8_t((x + y) % 2 ? 255 : 0); })));
}

TEST(Classify, SmoothTonesMakeAPhoto) {
  // A smooth gradient is flat everywhere, at every level.
  EXPECT_FALSE(isDrawing(filled(256, 20, [](uint32_t x, uint32_t) { return uint8_t(x); })));
  // One broad hump of levels (a surface lit unevenly) cannot pass for a few clusters.
  EXPECT_FALSE(isDrawing(filled(
      200, 200, [](uint32_t x, uint32_t y) { return uint8_t(100 + 40 * std::sin(x / 30.0) * std::cos(y / 25.0)); })));
}

TEST(Classify, OtsuSplitsHalfwayBetweenTheClassMeans) {
  picture::Histogram histogram{};
  histogram[0] = 700;
  histogram[169] = 300;
  EXPECT_EQ(picture::otsuLevel(histogram), 85);
  histogram[169] = 0;
  EXPECT_EQ(picture::otsuLevel(histogram), 128) << "a single level has no split";
}

TEST(Classify, ALargePictureIsLookedAtOnAGrid) {
  const Image large = filled(3000, 1000, [](uint32_t x, uint32_t) { return uint8_t(x < 1500 ? 0 : 255); });
  const picture::Survey survey = picture::surveyPicture(large.view(), {255, 255, 255});
  EXPECT_LE(survey.looked, uint64_t(1) << 20);
  EXPECT_GT(survey.looked, uint64_t(1) << 19);
  EXPECT_EQ(survey.levels[0] + survey.levels[255], survey.looked);
}

}  // namespace
