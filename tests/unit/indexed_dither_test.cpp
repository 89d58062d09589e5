#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/indexed_dither.h"
#include "refused_new.h"

namespace {

using Entries = std::vector<std::vector<uint8_t>>;  // colours (byte 0, 1, 2)

// A source palette of 256 entries: the given colours first, the rest a colour no test uses.
struct SourcePalette {
  explicit SourcePalette(const Entries& colours) {
    for (auto& entry : entries) std::memcpy(entry, "\x11\x22\x33\xFF", 4);
    for (size_t i = 0; i < colours.size(); ++i) {
      for (int k = 0; k < 3; ++k) entries[i][k] = colours[i][k];
      entries[i][3] = 255;
    }
  }
  uint8_t entries[256][4];
};

DitherTarget makeTarget(const Entries& colours, uint8_t* indexBuffer, uint8_t alignRows = 0) {
  DitherTarget target;
  std::memset(target.entries, 0x77, sizeof target.entries);
  for (size_t i = 0; i < colours.size(); ++i) {
    for (int k = 0; k < 3; ++k) target.entries[i][k] = colours[i][k];
  }
  target.indexBuffer = indexBuffer;
  target.entryCount = int32_t(colours.size());
  target.alignRows = alignRows;
  return target;
}

const Entries kWhiteBlack = {{255, 255, 255}, {0, 0, 0}};

// 8-bit rows of the given indices, each padded with `pad` to `stride` bytes.
std::vector<uint8_t> rows8(const std::vector<std::vector<uint8_t>>& rows, size_t stride, uint8_t pad) {
  std::vector<uint8_t> bytes;
  for (const auto& row : rows) {
    bytes.insert(bytes.end(), row.begin(), row.end());
    bytes.resize(bytes.size() + stride - row.size(), pad);
  }
  return bytes;
}

std::vector<uint8_t> ditherRows8(const Entries& target, const SourcePalette& palette,
                                 const std::vector<std::vector<uint8_t>>& rows) {
  const int32_t width = int32_t(rows[0].size());
  const int32_t height = int32_t(rows.size());
  std::vector<uint8_t> source = rows8(rows, size_t(width), 0);
  std::vector<uint8_t> out(size_t(width) * size_t(height), 0xEE);
  DitherTarget t = makeTarget(target, out.data());
  EXPECT_TRUE(t.ditherFrom8(source.data(), width, height, palette.entries, 0));
  return out;
}

TEST(IndexedDither, MidGrayOntoBlackAndWhiteGivesTheWorkedPatterns) {
  struct Case {
    int32_t width, height;
    std::vector<uint8_t> expected;
  } cases[] = {
      {4, 2, {0, 0, 1, 0, /**/ 1, 1, 0, 1}},
      {6, 3, {0, 0, 1, 0, 1, 0, /**/ 1, 1, 0, 1, 0, 1, /**/ 0, 0, 1, 0, 1, 0}},
  };
  const SourcePalette palette({{128, 128, 128}});
  for (const Case& c : cases) {
    std::vector<std::vector<uint8_t>> rows(size_t(c.height), std::vector<uint8_t>(size_t(c.width), 0));
    EXPECT_EQ(ditherRows8(kWhiteBlack, palette, rows), c.expected) << c.width << " x " << c.height;
  }
}

TEST(IndexedDither, EachShareOfTheErrorTruncatesTowardZero) {
  // Row 0: the middle pixel (128) becomes white with error -127, whose shares are -55 (right),
  // -23 (below left), -39 (below) and -7 (below right). Row 1 is chosen so that each of its
  // pixels lands on 128 (white) with those shares, and on 127 (black) had they been rounded down.
  const SourcePalette palette({{128, 128, 128}, {151, 151, 151}, {167, 167, 167}, {190, 190, 190}});
  EXPECT_EQ(ditherRows8(kWhiteBlack, palette, {{0, 0, 0}, {1, 2, 3}}), (std::vector<uint8_t>{0, 0, 1, 0, 0, 0}));
}

TEST(IndexedDither, RowsOfOneOrTwoPixelsSpreadNoError) {
  const SourcePalette palette({{128, 128, 128}, {127, 127, 127}, {200, 10, 10}, {20, 20, 200}});
  const Entries target = {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}};
  for (int32_t width : {1, 2}) {
    std::vector<std::vector<uint8_t>> rows;
    for (uint8_t y = 0; y < 4; ++y) {
      std::vector<uint8_t> row;
      for (int32_t x = 0; x < width; ++x) row.push_back(uint8_t((y + x) % 4));
      rows.push_back(row);
    }
    std::vector<uint8_t> nearest;
    const DitherTarget t = makeTarget(target, nullptr);
    for (const auto& row : rows) {
      for (uint8_t i : row) {
        nearest.push_back(uint8_t(t.nearestEntry(palette.entries[i][0], palette.entries[i][1], palette.entries[i][2])));
      }
    }
    EXPECT_EQ(ditherRows8(target, palette, rows), nearest) << "width " << width;
  }
}

TEST(IndexedDither, NearestEntryPrefersTheLowerIndexOnATie) {
  struct Case {
    Entries entries;
    std::vector<int32_t> colour;
    int32_t expected;
  } cases[] = {
      {kWhiteBlack, {128, 128, 128}, 0},  // 48387 against 49152
      {kWhiteBlack, {127, 127, 127}, 1},
      {{{0, 0, 0}, {2, 2, 2}}, {1, 1, 1}, 0},
      {{{2, 2, 2}, {0, 0, 0}}, {1, 1, 1}, 0},
      {{{9, 9, 9}}, {250, 0, 0}, 0},  // one candidate
      {{{0, 0, 0}, {50, 50, 50}, {50, 50, 50}}, {60, 40, 55}, 1},
      {kWhiteBlack, {-300, 500, -40}, 1},  // working values are not clamped
  };
  for (const Case& c : cases) {
    const DitherTarget t = makeTarget(c.entries, nullptr);
    EXPECT_EQ(t.nearestEntry(c.colour[0], c.colour[1], c.colour[2]), c.expected)
        << c.colour[0] << ", " << c.colour[1] << ", " << c.colour[2];
  }
}

TEST(IndexedDither, ATargetHoldingEveryUsedColourKeepsEachPixel) {
  const SourcePalette palette({{10, 20, 30}, {200, 100, 50}, {0, 255, 0}, {90, 90, 90}});
  // The target lists the same colours in another order.
  const Entries target = {{90, 90, 90}, {0, 255, 0}, {10, 20, 30}, {200, 100, 50}};
  const std::vector<uint8_t> toTarget = {2, 3, 1, 0};
  const std::vector<std::vector<uint8_t>> rows = {{0, 1, 2, 3, 0}, {3, 3, 1, 0, 2}, {1, 0, 2, 2, 3}};
  std::vector<uint8_t> expected;
  for (const auto& row : rows) {
    for (uint8_t i : row) expected.push_back(toTarget[i]);
  }
  EXPECT_EQ(ditherRows8(target, palette, rows), expected);
}

TEST(IndexedDither, FourBitRowsReadTheHighNibbleFirstAndIgnoreTheLastLowNibble) {
  // Width 5: three bytes a row, the low four bits of the third byte are not a pixel. Those bits
  // name a colour that would change the row's dithering if it were read.
  const SourcePalette palette({{128, 128, 128}, {127, 127, 127}, {60, 60, 60}, {255, 255, 255}, {0, 0, 0}});
  const std::vector<std::vector<uint8_t>> indices = {{0, 1, 2, 3, 0}, {2, 2, 0, 1, 4}};
  const std::vector<uint8_t> packed = {0x01, 0x23, 0x0F, /**/ 0x22, 0x01, 0x4F};
  std::vector<uint8_t> from4(10, 0xEE);
  DitherTarget t = makeTarget(kWhiteBlack, from4.data());
  ASSERT_TRUE(t.ditherFrom4(packed.data(), 5, 2, palette.entries, 0));
  EXPECT_EQ(from4, ditherRows8(kWhiteBlack, palette, indices));
}

TEST(IndexedDither, RowPaddingIsNeitherReadNorWritten) {
  // Source rows of width 5 aligned to 8 bytes (8-bit) and 4 bytes (4-bit, 3 bytes of pixels);
  // the padding holds index 1, a colour that would change the result. Index rows aligned to 8.
  const SourcePalette palette({{128, 128, 128}, {0, 0, 0}});
  const std::vector<std::vector<uint8_t>> rows = {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};
  const std::vector<uint8_t> expected = ditherRows8(kWhiteBlack, palette, rows);

  const std::vector<uint8_t> source8 = rows8(rows, 8, 1);
  const std::vector<uint8_t> source4 = {0x00, 0x00, 0x01, 0x11, /**/ 0x00, 0x00, 0x01, 0x11};
  struct Case {
    const char* name;
    bool fourBit;
  } cases[] = {{"8-bit", false}, {"4-bit", true}};
  for (const Case& c : cases) {
    std::vector<uint8_t> out(16, 0xEE);
    DitherTarget t = makeTarget(kWhiteBlack, out.data(), 1);
    ASSERT_TRUE(c.fourBit ? t.ditherFrom4(source4.data(), 5, 2, palette.entries, 1)
                          : t.ditherFrom8(source8.data(), 5, 2, palette.entries, 1));
    std::vector<uint8_t> pixels;
    for (size_t y = 0; y < 2; ++y) {
      pixels.insert(pixels.end(), out.begin() + long(y * 8), out.begin() + long(y * 8 + 5));
      for (size_t x = 5; x < 8; ++x) EXPECT_EQ(out[y * 8 + x], 0xEE) << c.name << " padding of row " << y;
    }
    EXPECT_EQ(pixels, expected) << c.name;
  }
}

// The diffusion as the header describes it, in 64 bits throughout; also answers the largest
// working value of any row's start.
std::vector<uint8_t> referenceDither(const Entries& target, const SourcePalette& palette,
                                     const std::vector<std::vector<uint8_t>>& rows, int64_t& largest) {
  const size_t width = rows[0].size();
  std::vector<std::vector<int64_t>> working(3, std::vector<int64_t>(width)), carried = working;
  std::vector<uint8_t> out;
  largest = 0;
  const auto nearest = [&](size_t x) {
    int64_t best = INT64_MAX;
    size_t chosen = 0;
    for (size_t e = 0; e < target.size(); ++e) {
      int64_t distance = 0;
      for (int k = 0; k < 3; ++k) distance += (target[e][k] - working[k][x]) * (target[e][k] - working[k][x]);
      if (distance < best) best = distance, chosen = e;
    }
    return chosen;
  };
  for (const auto& row : rows) {
    for (size_t x = 0; x < width; ++x) {
      for (int k = 0; k < 3; ++k) {
        working[k][x] = palette.entries[row[x]][k] + carried[k][x];
        carried[k][x] = 0;
        largest = std::max(largest, std::abs(working[k][x]));
      }
    }
    for (size_t x = 0; x < width; ++x) {
      const size_t chosen = nearest(x);
      out.push_back(uint8_t(chosen));
      if (x == 0 || x + 1 == width) continue;
      for (int k = 0; k < 3; ++k) {
        const int64_t e = working[k][x] - target[chosen][k];
        working[k][x + 1] += 7 * e / 16;
        carried[k][x - 1] += 3 * e / 16;
        carried[k][x] += 5 * e / 16;
        carried[k][x + 1] += e / 16;
      }
    }
  }
  return out;
}

TEST(IndexedDither, ErrorsThatGrowWithoutBoundGiveTheResultsOfSixtyFourBits) {
  // White onto the three darkest primaries: every error is positive, and on rows this long they
  // grow row by row past 2^19 (near row 2080), where the rows leave 32-bit cells for 64-bit ones.
  // The channel with the largest working value picks the entry, so every pixel's choice hangs on
  // the exact values.
  const SourcePalette palette({{255, 255, 255}});
  const Entries target = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const std::vector<std::vector<uint8_t>> rows(2150, std::vector<uint8_t>(1400, 0));
  int64_t largest = 0;
  const std::vector<uint8_t> expected = referenceDither(target, palette, rows, largest);
  ASSERT_GT(largest, 1 << 19) << "the picture must carry errors past 32-bit rows";
  EXPECT_TRUE(ditherRows8(target, palette, rows) == expected);
}

TEST(IndexedDither, AnErrorRowThatCannotBeAllocatedWritesNothing) {
  // Each error row of a 37-pixel image is 2 x 37 cells of 4 bytes; the first, second or third
  // allocation fails.
  const SourcePalette palette({{128, 128, 128}});
  const std::vector<uint8_t> source(37 * 3, 0);
  for (int spared = 0; spared < 3; ++spared) {
    std::vector<uint8_t> out(37 * 3, 0xEE);
    DitherTarget t = makeTarget(kWhiteBlack, out.data());
    faults::RefusedNew failing({uint64_t(spared) + 1, true, 2 * 37 * sizeof(DitherErrorCell)});
    EXPECT_FALSE(t.ditherFrom8(source.data(), 37, 3, palette.entries, 0)) << spared;
    EXPECT_FALSE(t.ditherFrom4(source.data(), 37, 3, palette.entries, 0)) << spared;
    EXPECT_EQ(failing.refused(), 2u);
    EXPECT_EQ(out, std::vector<uint8_t>(37 * 3, 0xEE)) << spared;
  }
}

}  // namespace
