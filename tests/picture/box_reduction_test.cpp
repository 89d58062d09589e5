// The averaging of blocks in front of large reductions (host/picture/box_reduction.h): the block
// sizes it picks, its sums weighted by alpha over whole and partial blocks (row by row, in the
// vector form too, against a plain sum), and that a reduction through it keeps the picture's
// parts where they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/picture/box_reduction.h"
#include "host/picture/resample.h"
#include "random_picture.h"

namespace {

using picture::Image;
using picture::Size;
using picture_test::randomPicture;

TEST(BoxReduction, BlocksLeaveAtLeastTwiceTheScaledSize) {
  EXPECT_EQ(picture::boxBlock({4000, 3000}, {72, 54}), (Size{27, 27}));
  EXPECT_EQ(picture::boxBlock({4000, 3000}, {72, 28}), (Size{27, 53}));
  EXPECT_EQ(picture::boxBlock({300, 100}, {72, 28}), (Size{2, 1}));  // 100 / 56: no reduction down
  EXPECT_EQ(picture::boxBlock({143, 55}, {72, 28}), (Size{1, 1}));
}

TEST(BoxReduction, BlocksAverageTheirColoursWeightedByAlpha) {
  // 5 x 3 pixels in blocks of 2 x 2: blocks of 4, 2 (last column), 2 (last row) and 1 pixels.
  Image image(5, 3);
  const auto set = [&](uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t* p = image.pixel(x, y);
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
  };
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 5; ++x) set(x, y, 0, 0, 0, 255);
  }
  set(0, 0, 200, 100, 40, 255);
  set(1, 0, 0, 0, 0, 0);  // transparent: adds nothing to the colour, a quarter less alpha
  set(1, 1, 100, 100, 100, 255);
  set(4, 0, 255, 255, 255, 255);  // the last column's block: pixels (4, 0) and (4, 1)
  set(4, 2, 10, 20, 30, 51);      // the corner block alone
  const Image reduced = picture::boxReduced({image.rgba.data(), 5, 3}, {2, 2});
  ASSERT_EQ(reduced.width, 3u);
  ASSERT_EQ(reduced.height, 2u);
  const auto at = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = reduced.pixel(x, y);
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  // (200 + 0 + 100) / 3, (100 + 0 + 100) / 3, (40 + 0 + 100) / 3 of the three opaque ones
  EXPECT_EQ(at(0, 0), (std::vector<int>{100, 67, 47, 191}));
  EXPECT_EQ(at(2, 0), (std::vector<int>{128, 128, 128, 255}));
  EXPECT_EQ(at(1, 1), (std::vector<int>{0, 0, 0, 255}));
  EXPECT_EQ(at(2, 1), (std::vector<int>{10, 20, 30, 51}));
}

TEST(BoxReduction, ALargeReductionKeepsThePartsWhereTheyWere) {
  // 4000 x 3000: black left of x = 1000, a white rest, and a gray band from y = 2000 on.
  Image big(4000, 3000);
  for (uint32_t y = 0; y < 3000; ++y) {
    for (uint32_t x = 0; x < 4000; ++x) {
      uint8_t* p = big.pixel(x, y);
      const uint8_t level = x < 1000 ? 0 : y >= 2000 ? 128 : 255;
      p[0] = p[1] = p[2] = level;
      p[3] = 255;
    }
  }
  const Image small = picture::resample({big.rgba.data(), 4000, 3000}, {72, 54});
  ASSERT_EQ(small.width, 72u);
  ASSERT_EQ(small.height, 54u);
  // Black up to column 18, white above row 36 and gray below; the edges within a pixel of there.
  const auto near = [](int have, int want) { return have >= want - 2 && have <= want + 2; };
  EXPECT_TRUE(near(small.pixel(16, 10)[0], 0)) << int(small.pixel(16, 10)[0]);
  EXPECT_TRUE(near(small.pixel(19, 10)[0], 255)) << int(small.pixel(19, 10)[0]);
  EXPECT_TRUE(near(small.pixel(71, 0)[0], 255));
  EXPECT_TRUE(near(small.pixel(40, 34)[0], 255)) << int(small.pixel(40, 34)[0]);
  EXPECT_TRUE(near(small.pixel(40, 37)[0], 128)) << int(small.pixel(40, 37)[0]);
  EXPECT_TRUE(near(small.pixel(71, 53)[0], 128)) << int(small.pixel(71, 53)[0]);
  EXPECT_EQ(small.pixel(71, 53)[3], 255);
}

// Each block's colours weighted by alpha and its alpha, summed pixel by pixel and rounded to nearest.
Image plainBlocks(const Image& image, Size f) {
  const Size size = picture::boxReducedSize({image.width, image.height}, f);
  Image out(size.width, size.height);
  for (uint32_t by = 0; by < size.height; ++by) {
    for (uint32_t bx = 0; bx < size.width; ++bx) {
      uint64_t sums[4] = {}, pixels = 0;
      for (uint32_t y = by * f.height; y < std::min(image.height, (by + 1) * f.height); ++y) {
        for (uint32_t x = bx * f.width; x < std::min(image.width, (bx + 1) * f.width); ++x) {
          const uint8_t* p = image.pixel(x, y);
          for (int k = 0; k < 3; ++k) sums[k] += uint64_t(p[k]) * p[3];
          sums[3] += p[3];
          ++pixels;
        }
      }
      uint8_t* o = out.pixel(bx, by);
      for (int k = 0; k < 3; ++k) o[k] = sums[3] == 0 ? 0 : uint8_t((sums[k] + sums[3] / 2) / sums[3]);
      o[3] = uint8_t((sums[3] + pixels / 2) / pixels);
    }
  }
  return out;
}

TEST(BoxReduction, RowsReduceLikeAPlainSumOverEachBlock) {
  struct Case {
    uint32_t width, height;
    Size block;
  };
  // Widths that leave the four-pixel steps a remainder; blocks that end partial.
  for (const Case& c : std::vector<Case>{{8, 8, {2, 2}},
                                         {37, 11, {3, 4}},
                                         {5, 3, {8, 1}},
                                         {103, 9, {1, 9}},
                                         {1, 1, {4, 4}},
                                         {64, 64, {64, 64}},
                                         {70, 2, {7, 3}}}) {
    for (const bool alpha : {false, true}) {
      SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (alpha ? " alpha" : ""));
      const Image image = randomPicture(c.width, c.height, alpha, c.width * 31 + c.height);
      picture::RowReducer reducer({c.width, c.height}, c.block);
      for (uint32_t y = 0; y < c.height; ++y) reducer.add(image.pixel(0, y));
      const Image reduced = reducer.take();
      const Image want = plainBlocks(image, c.block);
      EXPECT_EQ(picture::boxReduced(image.view(), c.block).rgba, want.rgba);
      ASSERT_EQ(reduced.width, want.width);
      ASSERT_EQ(reduced.height, want.height);
      EXPECT_EQ(reduced.rgba, want.rgba);
    }
  }
}

TEST(BoxReduction, TheReducedPictureCoversTheSource) {
  EXPECT_EQ(picture::boxBlock({200000, 1}, {1, 1}), (Size{picture::kLargestBlock, 1}));
  EXPECT_EQ(picture::boxBlock({1000, 10}, {72, 28}), (Size{1, 1})) << "enlarged one way";
  EXPECT_EQ(picture::boxReducedSize({4000, 3000}, {27, 53}), (Size{149, 57}));
  EXPECT_DOUBLE_EQ(picture::coverOf(4000, 27, 149), 4000.0 / 4023.0);
  EXPECT_DOUBLE_EQ(picture::coverOf(3000, 1, 3000), 1.0);
}

}  // namespace
