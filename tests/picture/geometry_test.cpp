// Where a picture goes at a handset size: fitted within a box, or placed on a canvas.
#include <gtest/gtest.h>

#include "host/picture/geometry.h"

namespace {

using picture::Placement;
using picture::Size;

TEST(Geometry, FittingShrinksKeepingProportionsAndNeverEnlarges) {
  struct Case {
    Size picture, box, want;
  };
  for (const Case& c : std::vector<Case>{{{144, 28}, {72, 14}, {72, 14}},
                                         {{30, 100}, {72, 28}, {8, 28}},
                                         {{400, 100}, {72, 28}, {72, 18}},
                                         {{20, 10}, {72, 14}, {20, 10}},
                                         {{100000, 1}, {72, 28}, {72, 1}}}) {
    EXPECT_EQ(picture::fittedSize(c.picture, c.box), c.want) << c.picture.width << " x " << c.picture.height;
  }
}

TEST(Geometry, ACanvasHoldsThePictureInsideOrCoveredCentred) {
  struct Case {
    Size picture;
    bool crop;
    Size scaled;
    int64_t left, top;
  };
  const Size canvas{72, 28};
  for (const Case& c : std::vector<Case>{
           {{36, 14}, false, {72, 28}, 0, 0},     // enlarged to fill exactly
           {{100, 100}, false, {28, 28}, 22, 0},  // square: bands left and right
           {{300, 50}, false, {72, 12}, 0, 8},    // wide: bands above and below
           {{100, 100}, true, {72, 72}, 0, -22},  // square covering: 22 rows cut above and below
           {{300, 50}, true, {168, 28}, -48, 0},  // wide covering: 48 columns cut on each side
           {{1, 1}, true, {72, 72}, 0, -22},      // one pixel covers the canvas
           {{1, 1000}, false, {1, 28}, 35, 0},    // never narrower than a pixel
       }) {
    const Placement p = picture::canvasPlacement(c.picture, canvas, c.crop);
    SCOPED_TRACE(std::to_string(c.picture.width) + " x " + std::to_string(c.picture.height) + (c.crop ? " crop" : ""));
    EXPECT_EQ(p.scaled, c.scaled);
    EXPECT_EQ(p.left, c.left);
    EXPECT_EQ(p.top, c.top);
  }
}

}  // namespace
