// The first steps made on rows as a decoder reads them (pipeline.h's Intake): the survey of the
// rows against the plain 3 x 3 look at every grid pixel, and a picture reduced on its way in
// against the same picture placed whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/picture/pipeline.h"
#include "host/picture/survey.h"
#include "random_picture.h"

namespace {

using picture::Image;
using picture::Size;
using picture_test::randomPicture;

// The survey as it was first written: every grid pixel with its 3 x 3 neighbourhood, read from
// the picture over the background.
picture::Survey plainSurvey(const Image& image, picture::Rgb background, uint32_t step) {
  const auto level = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = image.pixel(x, y);
    const auto over = [&](uint8_t v, uint8_t b) { return uint32_t((v * p[3] + b * (255 - p[3]) + 127) / 255); };
    return uint8_t((77 * over(p[0], background.r) + 150 * over(p[1], background.g) + 29 * over(p[2], background.b)) >>
                   8);
  };
  picture::Survey survey;
  for (uint32_t y = step / 2; y < image.height; y += step) {
    for (uint32_t x = step / 2; x < image.width; x += step) {
      uint8_t low = 255, high = 0;
      for (uint32_t ny = y == 0 ? 0 : y - 1; ny <= std::min(y + 1, image.height - 1); ++ny) {
        for (uint32_t nx = x == 0 ? 0 : x - 1; nx <= std::min(x + 1, image.width - 1); ++nx) {
          low = std::min(low, level(nx, ny));
          high = std::max(high, level(nx, ny));
        }
      }
      ++survey.levels[level(x, y)];
      ++survey.looked;
      if (high - low <= picture::kFlatSpan) {
        ++survey.flatLevels[level(x, y)];
        ++survey.flat;
      }
    }
  }
  return survey;
}

TEST(Intake, TheSurveyOfRowsIsThePlainLookAtTheGrid) {
  struct Case {
    uint32_t width, height, step;  // the grid's step for that many pixels
  };
  for (const Case& c : std::vector<Case>{{1, 1, 1}, {2, 7, 1}, {19, 23, 1}, {1100, 1000, 2}, {1500, 2900, 3}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const Image image = randomPicture(c.width, c.height, true, c.width + c.height);
    const picture::Rgb background{200, 30, 90};
    const picture::Survey have = picture::surveyPicture(image.view(), background);
    const picture::Survey want = plainSurvey(image, background, c.step);
    EXPECT_EQ(have.looked, want.looked);
    EXPECT_EQ(have.flat, want.flat);
    EXPECT_EQ(have.levels, want.levels);
    EXPECT_EQ(have.flatLevels, want.flatLevels);
  }
}

// A picture reduced on its way in comes out of the preparation exactly as the whole one does,
// which reduces by the same blocks when it scales: the same survey, the same pixels.
TEST(Intake, APictureReducedOnItsWayInIsPreparedAsTheWholeOne) {
  const Image image = randomPicture(1210, 903, true, 5u);
  struct Case {
    const char* name;
    picture::Geometry geometry;
    Size box;
    bool crop, twoColours;
  };
  for (const Case& c : std::vector<Case>{{"fit", picture::Geometry::fit, {72, 28}, false, true},
                                         {"fit, colour", picture::Geometry::fit, {100, 100}, false, false},
                                         {"canvas", picture::Geometry::canvas, {72, 28}, false, true},
                                         {"cropped canvas", picture::Geometry::canvas, {28, 72}, true, true}}) {
    SCOPED_TRACE(c.name);
    picture::Settings settings;
    settings.geometry = c.geometry;
    settings.box = c.box;
    settings.crop = c.crop;
    settings.twoColours = c.twoColours;
    const Size full{image.width, image.height};
    const Size block = picture::intakeBlock(full, settings);
    ASSERT_TRUE(picture::reducesBy(block));
    picture::Intake intake(full, block, settings);
    for (uint32_t y = 0; y < image.height; ++y) intake.add(image.pixel(0, y));
    const picture::Shrunk shrunk = intake.shrunk();
    const Image reduced = intake.takeReduced();
    EXPECT_LT(reduced.pixelCount() * 16, image.pixelCount());
    const picture::Prepared fromWhole = picture::prepare(image.view(), settings);
    const picture::Prepared fromReduced = picture::prepare(reduced.view(), shrunk, settings);
    EXPECT_EQ(fromReduced.image.width, fromWhole.image.width);
    EXPECT_EQ(fromReduced.image.height, fromWhole.image.height);
    EXPECT_EQ(fromReduced.image.rgba, fromWhole.image.rgba);
    EXPECT_EQ(fromReduced.drawing, fromWhole.drawing);
  }
  picture::Settings asIs;
  EXPECT_FALSE(picture::reducesBy(picture::intakeBlock({4000, 3000}, asIs)))
      << "no reduction at the picture's own size";
}

}  // namespace
