#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/quantizer/diffusion_rounding.h"
#include "imaging/quantizer/tree_quantizer.h"
#include "quantizer_test_image.h"
#include "refused_new.h"

namespace {

using quantizer_test::gray;
using quantizer_test::QuantizerImage;
using quantizer_test::Rgba;
using Indices = std::vector<uint8_t>;

const Indices kWhite = {255, 255, 255, 255};
const Indices kBlack = {0, 0, 0, 255};

constexpr Rgba kTransparent(uint8_t red, uint8_t green, uint8_t blue) { return {red, green, blue, 0}; }

TEST(QuantizerMapping, ErrorsInSixteenthsRoundHalfUpThenTowardZero) {
  struct Case {
    int32_t sixteenths, change;
  } cases[] = {{-24, -1}, {-23, 0},  {7, 0},    {8, 1}, {23, 1},     {24, 2},      {-8, 0},
               {-9, 0},   {-25, -1}, {-40, -2}, {0, 0}, {4080, 255}, {-4080, -254}};
  for (const Case& c : cases) EXPECT_EQ(sixteenthsToUnits(c.sixteenths), c.change) << c.sixteenths;
}

// Two colours with grayscale on: white at index 0, black at 1, the indices following each pixel's
// brightness class. Source padding 1, index padding 2 with the bytes 0 and 7.
struct GrayRuleCase {
  const char* name;
  Rgba dark, light;
  uint8_t dither;
  bool inverted;  // the darker node came first in the palette
};

TEST(QuantizerMapping, TwoColourGrayRuleEndsWithWhiteAtZeroAndBlackAtOne) {
  const GrayRuleCase cases[] = {
      {"black first", gray(0), gray(255), 0, true},
      {"black first, dithered", gray(0), gray(255), 1, true},
      {"light first", {0, 0, 200, 255}, {100, 255, 0, 255}, 0, false},
      // Equal gray levels (76): entry 0 (red, root child 1) becomes white.
      {"equal gray levels", {0, 130, 0, 255}, {255, 0, 0, 255}, 0, false},
  };
  for (const GrayRuleCase& c : cases) {
    const Rgba d = c.dark, l = c.light;
    QuantizerImage<3> image(3, 2, {d, l, d, l, l, d}, 1, 2);
    for (uint32_t y = 0; y < 2; ++y) {
      image.indices[y * 5 + 3] = 0;
      image.indices[y * 5 + 4] = 7;
    }
    ASSERT_TRUE(image.run(2, 0, c.dither, 1)) << c.name;
    EXPECT_EQ(image.quantizer.colorCount, 2u) << c.name;
    EXPECT_EQ(image.entry(0), kWhite) << c.name;
    EXPECT_EQ(image.entry(1), kBlack) << c.name;
    const Indices padding = c.inverted ? Indices{1, 0} : Indices{0, 7};
    EXPECT_EQ(image.indices, (Indices{1, 0, 1, padding[0], padding[1], 0, 0, 1, padding[0], padding[1]})) << c.name;
  }
}

TEST(QuantizerMapping, TwoColourGrayRuleWithOneColourUsesItsGrayLevel) {
  struct Case {
    uint8_t level, dither, index, padding;
  } cases[] = {{200, 0, 0, 9}, {128, 1, 0, 9}, {127, 0, 1, 0}, {50, 1, 1, 0}};
  for (const Case& c : cases) {
    QuantizerImage<4> image(3, 1, std::vector<Rgba>(3, {c.level, c.level, c.level, 255}), 0, 1, 9);
    ASSERT_TRUE(image.run(2, 0, c.dither, 1));
    EXPECT_EQ(image.quantizer.colorCount, 1u) << int(c.level);
    EXPECT_EQ(image.entry(0), kWhite) << int(c.level);
    EXPECT_EQ(image.entry(1), kBlack) << int(c.level);
    EXPECT_EQ(image.indices, (Indices{c.index, c.index, c.index, c.padding})) << int(c.level);
  }
}

TEST(QuantizerMapping, NoClassifiedColourGivesIndexZeroEverywhere) {
  struct Case {
    uint8_t dither, grayscale;
  } cases[] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
  for (const Case& c : cases) {
    QuantizerImage<4> image(2, 2, std::vector<Rgba>(4, kTransparent(0, 0, 0)), 0, 1, 0xAB);
    image.quantizer.skipTransparent = 1;
    ASSERT_TRUE(image.run(2, 0, c.dither, c.grayscale));
    EXPECT_EQ(image.quantizer.colorCount, 0u);
    EXPECT_EQ(image.indices, (Indices{0, 0, 0xAB, 0, 0, 0xAB})) << int(c.dither) << int(c.grayscale);
    if (c.grayscale) {
      EXPECT_EQ(image.entry(0), kWhite);
      EXPECT_EQ(image.entry(1), kBlack);
    }
  }
}

TEST(QuantizerMapping, GrayscaleWithOtherCountsKeepsThePaletteAndSearches) {
  const Rgba a = {200, 50, 130, 255}, b = {10, 10, 10, 255}, c = {250, 250, 5, 255};
  QuantizerImage<3> image(3, 2, {a, b, c, c, b, a}, 2, 1);
  ASSERT_TRUE(image.run(16, 0, 0, 1));
  ASSERT_EQ(image.quantizer.colorCount, 3u);
  EXPECT_EQ(image.entry(0), (Indices{10, 10, 10, 255}));
  EXPECT_EQ(image.entry(1), (Indices{250, 250, 5, 255}));
  EXPECT_EQ(image.entry(2), (Indices{200, 50, 130, 255}));
  EXPECT_EQ(image.indices, (Indices{2, 0, 1, 0xAB, 1, 0, 2, 0xAB}));  // padding left alone
}

TEST(QuantizerMapping, SearchCoversTheNeighbourhoodOfTheStoppingNodeOnly) {
  // The transparent pixels are not classified but mapped.
  struct Case {
    const char* name;
    Rgba first, second, probe;
    uint8_t probeIndex;
  } cases[] = {
      // The probe stops at the root: the whole tree is searched, and of the two entries at the
      // same distance (200^2 + 127^2) the first in post-order wins.
      {"tie at the root", {0, 0, 0, 255}, {0, 0, 254, 255}, kTransparent(0, 200, 127), 0},
      // The probe stops at the leaf of (65, 0, 0), so only root child 0 is searched, though
      // (129, 0, 0) is 1 away.
      {"leaf neighbourhood", {65, 0, 0, 255}, {129, 0, 0, 255}, kTransparent(128, 0, 0), 0},
      {"exact colour elsewhere", {65, 0, 0, 255}, {129, 0, 0, 255}, kTransparent(129, 0, 0), 1},
  };
  for (const Case& c : cases) {
    QuantizerImage<4> image(3, 1, {c.probe, c.second, c.first});
    image.quantizer.skipTransparent = 1;
    ASSERT_TRUE(image.run(2));
    EXPECT_EQ(image.entry(0), (Indices{c.first.red, c.first.green, c.first.blue, 255})) << c.name;
    EXPECT_EQ(image.row(0), (Indices{c.probeIndex, 1, 0})) << c.name;
  }
}

TEST(QuantizerMapping, PlainMappingSearchesForPixelsThatStopWhereNoColourLives) {
  // Two-colour gray without dithering takes each node's own index; the skipped pixels stop at
  // the root or at an inner node and are searched instead (black or white after the rule).
  QuantizerImage<4> image(
      5, 1, {gray(0), gray(255), kTransparent(200, 0, 0), kTransparent(100, 100, 100), kTransparent(180, 180, 180)});
  image.quantizer.skipTransparent = 1;
  ASSERT_TRUE(image.run(2, 0, 0, 1));
  EXPECT_EQ(image.row(0), (Indices{1, 0, 1, 1, 0}));
}

TEST(QuantizerMapping, DitheringScansRowZeroRightToLeftThenSerpentine) {
  // Leaves 7/0 (130, black after the rule) and 7/7 (200, white). Row 0 from the right: 200 goes
  // white and pushes -385/16 onto 130, which falls to 107, leaves root child 7 and goes black.
  // Row 1 from the left: 130 + 480/16 = 160 goes white, and 200 - 611/16 = 162 reuses its cell.
  const Rgba a = gray(130), b = gray(200);
  QuantizerImage<3> threeByte(2, 2, {a, b, a, b}, 1, 1);
  ASSERT_TRUE(threeByte.run(2, 0, 1, 1));
  EXPECT_EQ(threeByte.indices, (Indices{1, 0, 0, 0, 0, 0}));  // padding 0xAB inverted to 0
  QuantizerImage<4> fourByte(2, 2, {{130, 130, 130, 0}, {200, 200, 200, 7}, a, b});
  ASSERT_TRUE(fourByte.run(2, 0, 1, 1));
  EXPECT_EQ(fourByte.indices, (Indices{1, 0, 0, 0}));
}

TEST(QuantizerMapping, ErrorSpreadsAsSevenThreeFiveAndOneSixteenths) {
  // Two gray levels under the two-colour gray rule; each pair of cases puts one weight's share
  // right on the line between black and white (root children 0 and 7, at 128 / 129 or 127 / 128
  // depending on what the neighbourhood search sees), one unit either side of it.
  struct Case {
    const char* weight;
    uint32_t width, height;
    std::vector<uint8_t> levels;
    Indices indices;
  } cases[] = {
      // 200 goes white (-55); 7 x -55 sixteenths take the pixel on its left to 128 (white) or 127.
      {"7, above", 2, 1, {151, 200}, {0, 0}},
      {"7, below", 2, 1, {150, 200}, {1, 0}},
      // One column: only the 5 sixteenths of -55 reach the pixel below.
      {"5, above", 1, 2, {200, 144}, {0, 0}},
      {"5, below", 1, 2, {200, 141}, {0, 1}},
      // 70 goes black (+70); the clamped white beside it passes nothing; 1 x 70 reaches row 1, x 0,
      // which must reach 129 to leave root child 0.
      {"1, above", 2, 2, {255, 70, 125, 255}, {0, 1, 0, 0}},
      {"1, below", 2, 2, {255, 70, 124, 255}, {0, 1, 1, 0}},
      // 100 goes black (+100); 3 x 100 reach row 1, x 1.
      {"3, above", 2, 2, {100, 255, 255, 110}, {1, 0, 0, 0}},
      {"3, below", 2, 2, {100, 255, 255, 109}, {1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    std::vector<Rgba> pixels;
    for (uint8_t level : c.levels) pixels.push_back(gray(level));
    QuantizerImage<4> image(c.width, c.height, pixels);
    ASSERT_TRUE(image.run(2, 0, 1, 1)) << c.weight;
    EXPECT_EQ(image.indices, c.indices) << c.weight;
  }
}

TEST(QuantizerMapping, DitheringClampsErrorAdjustedBytes) {
  // From the right: P goes to its own entry with an error of +-100; Q's byte is pushed past the
  // range by 44 and clamped, so Q lands exactly on white or black and passes no error to R.
  struct Case {
    uint8_t r, q, p;
    Indices indices;
  } cases[] = {{120, 250, 100, {1, 0, 1}}, {135, 5, 155, {0, 1, 0}}};
  for (const Case& c : cases) {
    QuantizerImage<4> image(3, 1, {gray(c.r), gray(c.q), gray(c.p)});
    ASSERT_TRUE(image.run(2, 0, 1, 1));
    EXPECT_EQ(image.row(0), c.indices) << int(c.q);
  }
}

TEST(QuantizerMapping, DitheringRoundsErrorsTowardZero) {
  // Entries 127 (leaf 0/7), 130 (7/0) and 250 (7/7, from 246 and 254). 246 maps to 250 with an
  // error of -4; 7 x -4 = -28 sixteenths change 130 by -1 to 129, which stays by 130 (a floor
  // of -2 would take it to 128 and to 127).
  QuantizerImage<4> image(2, 2, {gray(130), gray(246), gray(127), gray(254)});
  ASSERT_TRUE(image.run(3, 0, 1, 0));
  EXPECT_EQ(image.entry(0), (Indices{127, 127, 127, 255}));
  EXPECT_EQ(image.entry(1), (Indices{130, 130, 130, 255}));
  EXPECT_EQ(image.entry(2), (Indices{250, 250, 250, 255}));
  EXPECT_EQ(image.indices, (Indices{1, 2, 0, 2}));
}

TEST(QuantizerMapping, ErrorPushedPastTheRowEndsIsLost) {
  // One column: of 200's error -55 only 5/16 reach the pixel below; 150 - 16 = 134 stays in
  // root child 7 and goes white. With the margins' share (9/16 or more) it would fall to 120
  // and go black.
  QuantizerImage<4> image(1, 2, {gray(200), gray(150)});
  ASSERT_TRUE(image.run(2, 0, 1, 1));
  EXPECT_EQ(image.indices, (Indices{0, 0}));
}

TEST(QuantizerMapping, DitheringReusesTheIndexOfTheFirstColourInACacheCell) {
  // 128 (leaf 0/7, entry 0) is met first, from the right; 129 (leaf 7/0, entry 1) shares its
  // 6-bit cell and takes entry 0 instead of its own.
  QuantizerImage<4> dithered(2, 1, {gray(129), gray(128)});
  ASSERT_TRUE(dithered.run(2, 0, 1, 0));
  EXPECT_EQ(dithered.row(0), (Indices{0, 0}));
  QuantizerImage<4> searched(2, 1, {gray(129), gray(128)});
  ASSERT_TRUE(searched.run(2, 0, 0, 0));
  EXPECT_EQ(searched.row(0), (Indices{1, 0}));
}

TEST(QuantizerMapping, ATableThatCannotBeAllocatedMeansNoDithering) {
  struct Case {
    const char* table;
    size_t bytes;
  } cases[] = {{"colour cache", 64 * 64 * 64 * 4},
               // A two-entry scan of one row keeps no row of errors: two pieces of 2 pixels of
               // four 16-bit values.
               {"error rows", 2 * 2 * 4 * 2},
               {"units table", 4096 + 8192}};
  for (const Case& c : cases) {
    QuantizerImage<4> image(2, 1, {gray(129), gray(128)});
    faults::RefusedNew failure({1, true, c.bytes});
    ASSERT_TRUE(image.run(2, 0, 1, 0));
    EXPECT_EQ(failure.refused(), 1u) << c.table;
    EXPECT_EQ(image.row(0), (Indices{1, 0})) << c.table;
  }
}

// The scans by the brightness rule (two gray entries) read a table of the mixed cells instead of
// the cache; the scalar form keeps the units table and pieces of shares, the SSE2 and AVX2 forms
// spans of shares and the values of the last row.
TEST(QuantizerMapping, ATableOfTheBrightnessRuleThatCannotBeAllocatedMeansNoDithering) {
  const std::vector<Rgba> pixels = {gray(0),   gray(110), gray(110), gray(110),
                                    gray(110), gray(110), gray(110), gray(255)};
  QuantizerImage<4> undithered(8, 1, pixels);
  ASSERT_TRUE(undithered.run(2, 0, 0, 1));
  struct Case {
    VectorForm form;
    const char* table;
    size_t bytes;
  } cases[] = {{VectorForm::scalar, "mixed cells", 64 * 64 * 4},
               {VectorForm::scalar, "pieces of shares", 2 * 8 * 4 * 2},
               {VectorForm::scalar, "units table", 4096 + 8192},
               {VectorForm::sse2, "mixed cells", 64 * 64 * 4},
               {VectorForm::sse2, "spans of shares and the last row's values", 3 * 8 * 4 * 2},
               {VectorForm::avx2, "mixed cells", 64 * 64 * 4},
               {VectorForm::avx2, "spans of shares and the last row's values", 3 * 8 * 4 * 2}};
  for (const Case& c : cases) {
    if (!processorRuns(c.form)) continue;
    QuantizerImage<4> dithered(8, 1, pixels);
    ASSERT_TRUE(dithered.run(2, 0, 1, 1, c.form));
    ASSERT_NE(dithered.row(0), undithered.row(0)) << "the picture must show whether it was dithered";
    QuantizerImage<4> image(8, 1, pixels);
    faults::RefusedNew failure({1, true, c.bytes});
    ASSERT_TRUE(image.run(2, 0, 1, 1, c.form));
    EXPECT_EQ(failure.refused(), 1u) << c.table;
    EXPECT_EQ(image.row(0), undithered.row(0)) << c.table;
  }
}

// The scan for more than two colours has tables of its own: one row of errors and the clamp table.
TEST(QuantizerMapping, ATableOfTheGeneralScanThatCannotBeAllocatedMeansNoDithering) {
  const std::vector<Rgba> pixels = {gray(68), gray(44), gray(44), gray(251), gray(19), gray(144)};
  QuantizerImage<4> undithered(6, 1, pixels);
  ASSERT_TRUE(undithered.run(3, 0, 0, 0));
  QuantizerImage<4> dithered(6, 1, pixels);
  ASSERT_TRUE(dithered.run(3, 0, 1, 0));
  ASSERT_EQ(dithered.quantizer.colorCount, 3u);
  ASSERT_NE(dithered.row(0), undithered.row(0)) << "the picture must show whether it was dithered";
  struct Case {
    const char* table;
    size_t bytes;
  } cases[] = {{"colour cache", 64 * 64 * 64 * 4}, {"error row", (6 + 2) * 4 * 2}, {"clamp table", 768}};
  for (const Case& c : cases) {
    QuantizerImage<4> image(6, 1, pixels);
    faults::RefusedNew failure({1, true, c.bytes});
    ASSERT_TRUE(image.run(3, 0, 1, 0));
    EXPECT_EQ(failure.refused(), 1u) << c.table;
    EXPECT_EQ(image.row(0), undithered.row(0)) << c.table;
  }
}

}  // namespace
