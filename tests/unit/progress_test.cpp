/*
 * Pins the pixel counts at which progress steps begin and the row interval that follows from the
 * step count.
 */
#include <gtest/gtest.h>

#include "imaging/progress.h"

namespace {

uint8_t acceptAll(ProgressInfo*) { return 1; }

TEST(Progress, StepCountGrowsWithTheSquareRootBeyond90000Pixels) {
  struct Case {
    uint32_t pixels, steps;
  } cases[] = {{89999, 0},     {90000, 0},     {300 * 300, 0},   {139382, 0},      {139383, 2},
               {400 * 400, 2}, {640 * 480, 4}, {1000 * 1000, 8}, {4000 * 3000, 31}};
  for (const Case& c : cases) EXPECT_EQ(progressStepCount(c.pixels), c.steps) << c.pixels;
}

TEST(Progress, IntervalIsInRowsAndNeedsACallback) {
  EXPECT_EQ(progressInterval(&acceptAll, 300, 300), 0u);
  // The interval is rows divided by steps: 1000 x 1000 pixels give 8 steps, so 1000 / 8 = 125. A
  // picture with no steps gives 0.
  EXPECT_EQ(progressInterval(&acceptAll, 400, 400), 200u);
  EXPECT_EQ(progressInterval(&acceptAll, 1000, 1000), 125u);
  EXPECT_EQ(progressInterval(nullptr, 1000, 1000), 0u);
  EXPECT_EQ(progressInterval(&acceptAll, 0, 1000000), 0u);
}

}  // namespace
