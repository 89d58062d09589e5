/*
 * Drives reduceIndexed, which maps 8-bit palette images onto two or up to sixteen colours and
 * 4-bit ones onto two, and checks the outcome it answers and the bytes it writes. A test describes
 * its picture with a Source, a Palette256 and Settings, and reduce makes the call and hands back a
 * Written. Both output buffers hold marker bytes beforehand, so palette entries and row padding
 * that were left alone can be told from written ones. The last two tests refuse a chosen
 * allocation and separate a declined run from a failed one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/indexed_dither.h"
#include "imaging/indexed_reduction.h"
#include "imaging/quantizer/tree_quantizer.h"
#include "refused_new.h"

namespace {

using Colour = std::vector<uint8_t>;  // bytes 0 to 3

// The source palette: a recognisable filler, then the colours given at chosen indices.
struct Palette256 {
  Palette256() {
    for (auto& entry : entries) std::memcpy(entry, "\x5A\x5B\x5C\x01", 4);
  }
  // Bytes that the colour leaves out become 255, so {1, 1, 1} is stored with byte 3 = 255, while a
  // four-byte colour keeps its own. Returning the palette lets calls be chained.
  Palette256& set(int index, const Colour& c) {
    for (int k = 0; k < 4; ++k) entries[index][k] = c.size() > size_t(k) ? c[k] : 255;
    return *this;
  }
  uint8_t entries[256][4];
};

// What reduceIndexed wrote, with the buffers prefilled so that untouched bytes show.
struct Written {
  IndexedReduction outcome;
  std::vector<uint8_t> indices;
  Palette256 result;
};

// The defaults describe 8-bit pixels in rows without padding. A 4-bit source packs two pixels a
// byte, the first in the high four bits, and with alignRows set the pixels must include the
// padding of each row.
struct Source {
  std::vector<uint8_t> pixels;
  int32_t width, height;
  uint32_t bitCount = 8;
  uint8_t alignRows = 0;
};

struct Settings {
  uint32_t indexBits = 1;
  uint8_t grayscale = 0, dither = 0, swapRedBlue = 0, indexAlignRows = 0;
};

// Sizes the index buffer by the same row rule the call is told to use: with indexAlignRows a width
// of 5 gives (5 + 3) / 4 * 4 = 8 bytes a row, without it 5. The buffer therefore ends exactly with
// the last row.
Written reduce(const Source& source, const Palette256& palette, const Settings& s) {
  Written run;
  const size_t stride = s.indexAlignRows ? (size_t(source.width) + 3) / 4 * 4 : size_t(source.width);
  run.indices.assign(stride * size_t(source.height), 0xEE);
  // Replaces the filler that Palette256's constructor put there. Byte 3 must not start as 255,
  // because definedColours takes that value as the sign of a written entry.
  for (auto& entry : run.result.entries) std::memcpy(entry, "\xAB\xAB\xAB\xAB", 4);
  run.outcome = reduceIndexed(source.pixels.data(), source.width, source.height, palette.entries, source.bitCount,
                              s.indexBits, source.alignRows, s.grayscale, s.dither, s.swapRedBlue, run.indices.data(),
                              run.result.entries, s.indexAlignRows);
  return run;
}

Colour entry(const Palette256& p, int i) { return Colour(p.entries[i], p.entries[i] + 4); }

// Leaves byte 3 out. The bytes are promoted to int before the subtraction, so a negative
// difference is squared correctly, and the sum is at most 3 * 255 * 255 = 195075.
int32_t squaredDistance(const uint8_t* a, const uint8_t* b) {
  int32_t d = 0;
  for (int k = 0; k < 3; ++k) d += (a[k] - b[k]) * (a[k] - b[k]);
  return d;
}

TEST(IndexedReduction, CombinationsItDoesNotMakeAreDeclinedBeforeAnythingIsWritten) {
  // The pairs that other tests see reduced are 8 to 1, 8 to 4 and 4 to 1. Sixteen colours are
  // declined for a 4-bit source, which cannot use more than sixteen anyway.
  struct Case {
    uint32_t bitCount, indexBits;
  } cases[] = {{4, 4}, {8, 2}, {8, 3}, {8, 8}, {4, 2}, {4, 3}, {4, 8}, {1, 1}, {16, 4}, {24, 1}, {8, 0}};
  Palette256 palette;
  const Source base{std::vector<uint8_t>(8, 0x11), 4, 2};
  for (const Case& c : cases) {
    Source source = base;
    source.bitCount = c.bitCount;
    Settings settings;
    settings.indexBits = c.indexBits;
    const Written run = reduce(source, palette, settings);
    EXPECT_EQ(run.outcome, IndexedReduction::declined) << c.bitCount << " bits to " << c.indexBits;
    EXPECT_EQ(run.indices, std::vector<uint8_t>(8, 0xEE));
    EXPECT_EQ(entry(run.result, 0), (Colour{0xAB, 0xAB, 0xAB, 0xAB}));
  }
}

TEST(IndexedReduction, TwoColoursByThresholdOnTheIntegerMean) {
  // The sum of the three bytes is divided by 3 without rounding up, and a mean of 127 or more is
  // white (index 0). So {127, 128, 127} gives 382 / 3 = 127 and is white, while {126, 127, 127}
  // gives 380 / 3 = 126 and is black (index 1).
  struct Case {
    Colour colour;
    uint8_t expected;
  } cases[] = {
      {{127, 127, 127}, 0}, {{126, 127, 127}, 1}, {{128, 128, 124}, 1}, {{255, 0, 0}, 1},
      {{0, 0, 0}, 1},       {{255, 255, 255}, 0}, {{127, 128, 127}, 0},
  };
  Palette256 palette;
  Source source{{}, int32_t(std::size(cases)), 1};
  std::vector<uint8_t> expected;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The colours start at source index 3, so a source index copied straight to the output could
    // not pass for a result of 0 or 1.
    palette.set(int(i) + 3, cases[i].colour);
    source.pixels.push_back(uint8_t(i + 3));
    expected.push_back(cases[i].expected);
  }
  // Neither grayscale nor swapRedBlue touches the two-colour palette.
  Settings settings;
  settings.grayscale = 1;
  settings.swapRedBlue = 1;
  const Written run = reduce(source, palette, settings);
  ASSERT_EQ(run.outcome, IndexedReduction::reduced);
  EXPECT_EQ(run.indices, expected);
  EXPECT_EQ(entry(run.result, 0), (Colour{255, 255, 255, 255}));
  EXPECT_EQ(entry(run.result, 1), (Colour{0, 0, 0, 255}));
  EXPECT_EQ(entry(run.result, 2), (Colour{0xAB, 0xAB, 0xAB, 0xAB}));
}

TEST(IndexedReduction, FourBitRowsAndPaddedRowsAreReadPixelByPixel) {
  Palette256 palette;
  palette.set(0, {0, 0, 0}).set(10, {250, 250, 250}).set(11, {5, 5, 5}).set(12, {200, 200, 200});
  // Width 3 at 4 bits: 0xAB 0xC0 holds 10, 11 and 12; the low four bits of 0xC0 are no pixel.
  // Aligned, each row takes 4 bytes; the padding holds index 0 (black).
  Source fourBit{{0xAB, 0xC0, 0x00, 0x00, /**/ 0xCB, 0xA0, 0x00, 0x00}, 3, 2, 4, 1};
  // Width 5 at 8 bits, aligned to 8 bytes; the padding holds index 11 (black).
  Source eightBit{{10, 11, 12, 10, 12, 11, 11, 11, /**/ 12, 12, 11, 10, 10, 11, 11, 11}, 5, 2, 8, 1};
  struct Case {
    const char* name;
    const Source& source;
    std::vector<uint8_t> expected;  // index rows aligned to 4 (3 wide) or 8 (5 wide), padding untouched
  } cases[] = {
      {"4-bit", fourBit, {0, 1, 0, 0xEE, /**/ 0, 1, 0, 0xEE}},
      {"8-bit", eightBit, {0, 1, 0, 0, 0, 0xEE, 0xEE, 0xEE, /**/ 0, 0, 1, 0, 0, 0xEE, 0xEE, 0xEE}},
  };
  // Index rows are aligned as well, so one run covers both strides: three 4-bit pixels fill 2 of 4
  // source bytes but 3 of 4 index bytes. A source stride taken without padding would start row 1
  // inside the padding of row 0.
  for (const Case& c : cases) {
    Settings settings;
    settings.indexAlignRows = 1;
    const Written run = reduce(c.source, palette, settings);
    ASSERT_EQ(run.outcome, IndexedReduction::reduced) << c.name;
    EXPECT_EQ(run.indices, c.expected) << c.name;
  }
}

TEST(IndexedReduction, TwoColoursWithDitherAreTheDitheringOntoWhiteAndBlack) {
  Palette256 palette;
  palette.set(0, {128, 128, 128});
  // In row 0 the edge pixel 128 turns white and spreads nothing. The next is white with error -127
  // and passes 7 * -127 / 16 = -55 to the right, so the third is 73 and turns black. That one
  // passes on 7 * 73 / 16 = 31, and the last, at 159, is white.
  const std::vector<uint8_t> worked = {0, 0, 1, 0, /**/ 1, 1, 0, 1};
  const Source eightBit{std::vector<uint8_t>(8, 0), 4, 2, 8};
  const Source fourBit{std::vector<uint8_t>(4, 0), 4, 2, 4};
  // Both sources are all index 0, at eight bytes or four, so the same pattern must come out
  // whichever way the rows are unpacked.
  for (const Source* source : {&eightBit, &fourBit}) {
    Settings settings;
    settings.dither = 1;
    const Written run = reduce(*source, palette, settings);
    ASSERT_EQ(run.outcome, IndexedReduction::reduced);
    EXPECT_EQ(run.indices, worked) << source->bitCount << " bits";
    EXPECT_EQ(entry(run.result, 0), (Colour{255, 255, 255, 255}));
    EXPECT_EQ(entry(run.result, 1), (Colour{0, 0, 0, 255}));
  }
}

// Four indices are used but only three colours. The used entries 3, 7, 9 and 200 move to 0, 1, 2
// and 3 in ascending index order with byte 3 kept, whatever order the pixels come in. Entry 2
// repeats the colour of entry 0 and stays in the palette, although pixels of index 9 map to 0:
// bytes 0 to 2 decide the match and the lower index wins.
TEST(IndexedReduction, SixteenColoursFromThreeUsedKeepThemInSourceOrder) {
  Palette256 palette;
  palette.set(3, {10, 20, 30, 17}).set(7, {200, 100, 50, 0}).set(200, {0, 255, 0, 200});
  // Index 9 holds the colour of 3 again: it maps to the first of them.
  palette.set(9, {10, 20, 30, 99});
  const Source source{{200, 3, 7, 9, 7, 200}, 3, 2};
  Settings settings;
  settings.indexBits = 4;
  const Written run = reduce(source, palette, settings);
  ASSERT_EQ(run.outcome, IndexedReduction::reduced);
  EXPECT_EQ(run.indices, (std::vector<uint8_t>{3, 0, 1, 0, 1, 3}));
  EXPECT_EQ(entry(run.result, 0), (Colour{10, 20, 30, 17}));
  EXPECT_EQ(entry(run.result, 1), (Colour{200, 100, 50, 0}));
  EXPECT_EQ(entry(run.result, 2), (Colour{10, 20, 30, 99}));
  EXPECT_EQ(entry(run.result, 3), (Colour{0, 255, 0, 200}));
  EXPECT_EQ(entry(run.result, 4), (Colour{0xAB, 0xAB, 0xAB, 0xAB}));

  // With dithering every pixel still finds its own colour: no error is spread.
  settings.dither = 1;
  EXPECT_EQ(reduce(source, palette, settings).indices, run.indices);
}

// Gray is a weighted sum, not the mean, which would be 116 and 20: weights of 0.299, 0.587 and
// 0.114 on bytes 0, 1 and 2 give 124.2 and 18.15. Exchanging bytes 0 and 2 first would change the
// first gray to about 96, so the row with both flags also fixes the order. Byte 3 and the indices
// stay as they were.
TEST(IndexedReduction, SixteenColoursFinishGrayOrWithRedAndBlueExchanged) {
  Palette256 palette;
  palette.set(1, {200, 100, 50, 9}).set(2, {10, 20, 30, 255});
  const Source source{{1, 2}, 2, 1};
  struct Case {
    uint8_t grayscale, swapRedBlue;
    Colour first, second;
  } cases[] = {
      {0, 0, {200, 100, 50, 9}, {10, 20, 30, 255}},
      {0, 1, {50, 100, 200, 9}, {30, 20, 10, 255}},
      {1, 0, {124, 124, 124, 9}, {18, 18, 18, 255}},
      {1, 1, {124, 124, 124, 9}, {18, 18, 18, 255}},
  };
  for (const Case& c : cases) {
    Settings settings;
    settings.indexBits = 4;
    settings.grayscale = c.grayscale;
    settings.swapRedBlue = c.swapRedBlue;
    const Written run = reduce(source, palette, settings);
    ASSERT_EQ(run.outcome, IndexedReduction::reduced);
    EXPECT_EQ(entry(run.result, 0), c.first) << int(c.grayscale) << int(c.swapRedBlue);
    EXPECT_EQ(entry(run.result, 1), c.second) << int(c.grayscale) << int(c.swapRedBlue);
    EXPECT_EQ(run.indices, (std::vector<uint8_t>{0, 1}));
  }
}

// 40 colours spread over the cube, used by a 40 x 3 image; source byte 3 is 7.
struct FortyColours {
  // Byte 0 differs for all forty colours, since 37 is odd, so there are more than sixteen and they
  // cannot simply be copied. Each row holds every colour once, shifted by 7 places from the row
  // above, so all are used equally often.
  FortyColours() : source{{}, 40, 3} {
    for (int i = 0; i < 40; ++i) {
      palette.set(i * 5, {uint8_t(i * 37 % 256), uint8_t(255 - i * 6), uint8_t(i * i % 251), 7});
    }
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 40; ++x) source.pixels.push_back(uint8_t((x + 7 * y) % 40 * 5));
    }
  }
  Palette256 palette;
  Source source;
};

// The new colours are the entries 0, 1, ... that the quantizer wrote with byte 3 = 255.
int32_t definedColours(const Written& run) {
  int32_t k = 0;
  while (k < 16 && run.result.entries[k][3] == 255) ++k;
  return k;
}

TEST(IndexedReduction, SixteenColoursFromFortyMapEveryPixelToTheNearestNewColour) {
  const FortyColours forty;
  Settings settings;
  settings.indexBits = 4;
  const Written run = reduce(forty.source, forty.palette, settings);
  ASSERT_EQ(run.outcome, IndexedReduction::reduced);
  const int32_t k = definedColours(run);
  ASSERT_GE(k, 2);
  ASSERT_LE(k, 16);
  // Shows that the new colours stand together at the front; a 255 behind the first gap would mean
  // that k is too small.
  for (int j = k; j < 16; ++j) EXPECT_NE(run.result.entries[j][3], 255) << "entry " << j;
  for (size_t p = 0; p < run.indices.size(); ++p) {
    const uint8_t* colour = forty.palette.entries[forty.source.pixels[p]];
    int32_t nearest = 0;
    for (int32_t j = 1; j < k; ++j) {
      // The strict comparison keeps the lower index on a tie, as the reduction must do for the
      // indices to agree.
      if (squaredDistance(run.result.entries[j], colour) < squaredDistance(run.result.entries[nearest], colour)) {
        nearest = j;
      }
    }
    EXPECT_EQ(run.indices[p], nearest) << "pixel " << p;
  }

  settings.dither = 1;
  const Written dithered = reduce(forty.source, forty.palette, settings);
  ASSERT_EQ(dithered.outcome, IndexedReduction::reduced);
  EXPECT_EQ(definedColours(dithered), k);
  // Spread errors can push a pixel to a colour other than its nearest, so only the range is
  // checked here: an index of k or more would name an entry that was never written.
  for (uint8_t index : dithered.indices) EXPECT_LT(index, k);
}

TEST(IndexedReduction, PaddingOfSourceRowsIsNeitherCountedNorMapped) {
  // Width 5 at 8 bits, aligned to 8: the padding holds index 9, which no pixel uses.
  Palette256 palette;
  // Counting the padding would make index 9 a third used colour and write it to entry 2, which
  // must still hold its marker bytes.
  palette.set(1, {1, 1, 1}).set(2, {2, 2, 2}).set(9, {99, 99, 99});
  const Source source{{1, 2, 1, 2, 1, 9, 9, 9, /**/ 2, 2, 1, 1, 2, 9, 9, 9}, 5, 2, 8, 1};
  Settings settings;
  settings.indexBits = 4;
  const Written run = reduce(source, palette, settings);
  ASSERT_EQ(run.outcome, IndexedReduction::reduced);
  EXPECT_EQ(entry(run.result, 2), (Colour{0xAB, 0xAB, 0xAB, 0xAB}));
  EXPECT_EQ(run.indices, (std::vector<uint8_t>{0, 1, 0, 1, 0, /**/ 1, 1, 0, 0, 1}));
}

TEST(IndexedReduction, ErrorRowsThatCannotBeAllocatedDecline) {
  Palette256 palette;
  palette.set(0, {128, 128, 128}).set(1, {3, 3, 3});
  const Source source{std::vector<uint8_t>(29 * 2, 1), 29, 2};
  for (uint32_t indexBits : {1u, 4u}) {
    Settings settings;
    settings.indexBits = indexBits;
    settings.dither = 1;
    // The refusal names the size of one error row, 2 x 29 cells, so other allocations of the run
    // are let through. With either index size the outcome is declined and no index is written; the
    // result palette is not checked, so callers cannot conclude that it is untouched.
    faults::RefusedNew failing({1, true, 2 * 29 * sizeof(DitherErrorCell)});
    const Written run = reduce(source, palette, settings);
    EXPECT_EQ(run.outcome, IndexedReduction::declined) << indexBits;
    EXPECT_EQ(run.indices, std::vector<uint8_t>(29 * 2, 0xEE)) << indexBits;
  }
}

// Unlike a missing error row, a missing node block answers failed, not declined. Forty colours are
// needed to get there, because sixteen or fewer used entries are copied without the quantizer.
TEST(IndexedReduction, ANodeBlockThatCannotBeAllocatedFailsTheRun) {
  const FortyColours forty;
  Settings settings;
  settings.indexBits = 4;
  Written run;
  {
    // The refusal ends with this block, before the checks below make allocations of their own.
    faults::RefusedNew refusal({1, true, sizeof(NodeBlock)});
    run = reduce(forty.source, forty.palette, settings);
  }
  EXPECT_EQ(run.outcome, IndexedReduction::failed);
  EXPECT_EQ(run.indices, std::vector<uint8_t>(run.indices.size(), 0xEE));
}

}  // namespace
