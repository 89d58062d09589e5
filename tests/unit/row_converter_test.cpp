/*
 * Checks convertRow by filling in RowConverter jobs by hand and comparing the output row with
 * bytes worked out beforehand. The table of depth pairs goes through convertOne, which turns one
 * Case into a job, prepares the output row, converts row 0 and hands the whole row back, so bytes
 * the call should leave alone are compared too. The other two tests take their 8-to-1 jobs from
 * eightToOne: one steps through several rows and past both ends, the other packs a row to bits and
 * expands it again. The jobs only point at the source, palette and output buffers, so these must
 * outlive the calls.
 */
#include "imaging/row_converter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kUntouched = 0xEE;  // what the output row holds before a conversion

// Entry i: (255 - i, i, i ^ 0x55, 0xA0 + i % 16), so byte 0 of every entry differs from its index.
struct TestPalette {
  uint8_t entries[256][4];
  TestPalette() {
    for (int i = 0; i < 256; ++i) {
      entries[i][0] = uint8_t(255 - i);
      entries[i][1] = uint8_t(i);
      entries[i][2] = uint8_t(i ^ 0x55);
      // Stays within 0xA0 .. 0xAF, so a fourth byte taken from the palette can't be mistaken for
      // the 255 that other conversions put there.
      entries[i][3] = uint8_t(0xA0 + i % 16);
    }
  }
};
const TestPalette kPalette;

// One bit each, so a case can combine them with |. kNoPalette is the odd one: it takes the palette
// pointer away instead of setting a field of the job.
enum Flags : unsigned { kNone = 0, kReversed = 1, kGray = 2, kRgb565 = 4, kMapPalette = 8, kNoPalette = 16 };

// The members after want have defaults, so a table row can stop there. Their order matters, as the
// rows are initialized by position.
struct Case {
  const char* name;
  int32_t sourceBits, targetBits, width;
  Bytes source;
  // Its length also sizes the output row, and with it targetRowBytes, when before is empty. A
  // longer want therefore leaves room to see a write past the end, and for plain copies it sets
  // how much may be copied: 3 source bytes with a want of 2 copy 2.
  Bytes want;  // the whole output row after the call
  unsigned flags = kNone;
  Bytes before = {};           // the output row before the call; kUntouched bytes when empty
  int32_t sourceRowBytes = 0;  // 0: the size of source
};

// Rows are compared as text so that a failure prints both of them in hexadecimal.
std::string hex(const Bytes& bytes) {
  std::string text;
  // Two digits, the space and the terminating zero.
  char cell[4];
  for (uint8_t b : bytes) {
    std::snprintf(cell, sizeof cell, "%02X ", b);
    text += cell;
  }
  return text;
}

// Every member not set here stays zero from the braces. The returned row has the length of before
// when that is given, so before and want must be equally long for a case to match.
Bytes convertOne(const Case& c) {
  Bytes output = c.before.empty() ? Bytes(c.want.size(), kUntouched) : c.before;
  RowConverter job{};
  job.mapThroughPalette = (c.flags & kMapPalette) != 0;
  job.outputRow = output.data();
  job.paletteEntries = (c.flags & kNoPalette) ? nullptr : kPalette.entries;
  job.sourceRows = c.source.data();
  job.width = c.width;
  job.rowCount = 1;
  job.sourceBits = c.sourceBits;
  job.targetBits = c.targetBits;
  job.sourceRowBytes = c.sourceRowBytes != 0 ? c.sourceRowBytes : int32_t(c.source.size());
  // The real size of the buffer, not the size the width would need, so the spare bytes at the end
  // count as part of the row.
  job.targetRowBytes = int32_t(output.size());
  job.reversedBytes = (c.flags & kReversed) != 0;
  job.grayOutput = (c.flags & kGray) != 0;
  job.rgb565 = (c.flags & kRgb565) != 0;
  // Also holds for pairs that are not handled: the pointer comes back all the same, and only the
  // untouched bytes show that nothing was converted. ASSERT_EQ can't be used in a function that
  // returns a value.
  EXPECT_EQ(convertRow(job, 0), output.data()) << c.name;
  return output;
}

constexpr uint8_t U = kUntouched;

// Palette entries as bytes, for expectations.
Bytes entry(int i) { return Bytes(kPalette.entries[i], kPalette.entries[i] + 4); }
// Puts the parts one after another, one palette entry per pixel: source byte 0x40 at width 3 has
// the bits 0, 1, 0 and so expects entries 0, 1, 0, twelve bytes.
Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// How some expected bytes come about: pixels 1 0 1 0 0 0 0 1 pack to 0xA1 and the two left over, 1
// 1, to 0xC0. In 5-5-5, byte 0 goes to the low bits and the low byte comes first: palette entry 2
// is 253, 2, 87, which shifted right by 3 is 31, 0, 10, giving 0x281F, stored as 0x1F, 0x28. Gray
// levels agree with weights 0.299, 0.587 and 0.114 for bytes 0, 1 and 2: 200, 100, 50 gives 124.
TEST(RowConverter, ConvertsEveryTabledPairOfDepths) {
  // One case a row (or two), as the table reads best.
  // clang-format off
  const Case cases[] = {
      // 1-, 4- and 8-bit targets
      {"8 to 1 packs eight bytes per output byte, the tail in the high bits", 8, 1, 10,
       {1, 0, 1, 0, 0, 0, 0, 1, 1, 1}, {0xA1, 0xC0, U}},
      {"8 to 1: a 2 in the first place of a group falls out of the byte", 8, 1, 8,
       {2, 0, 0, 0, 0, 0, 0, 1}, {0x01}},
      {"8 to 1: a 2 in the second place lands in bit 7", 8, 1, 8, {0, 2, 0, 0, 0, 0, 0, 0}, {0x80}},
      {"32 to 1 reads one byte per pixel, not one pixel", 32, 1, 8, {1, 0, 0, 0, 1, 1, 1, 1}, {0x8F}},
      {"4 to 1 packs the nibble values", 4, 1, 4, {0x10, 0x11}, {0xB0}},
      {"2 to 1 packs the 2-bit values", 2, 1, 5, {0x41, 0x40}, {0x98}},
      {"3 to 1 is not handled", 3, 1, 8, {0xFF, 0xFF, 0xFF}, {U}},
      {"1 to 1 copies the smaller row size, padding bits included", 1, 1, 8,
       {0x81, 0x42, 0x24, 0x18, 0xFF, 0xFF, 0xFF, 0xFF}, {0x81, 0x42, 0x24, 0x18}},
      {"4 to 4 copies like 1 to 1", 4, 4, 2, {0x3C}, {0x3C, U}, kGray},
      {"1 to 8 gives a byte per pixel", 1, 8, 10, {0xA5, 0xC0}, {1, 0, 1, 0, 0, 1, 0, 1, 1, 1, U}},
      {"4 to 8 gives the high nibble first", 4, 8, 2, {0x3C}, {0x03, 0x0C}},
      {"8 to 8 copies the smaller row size", 8, 8, 2, {7, 8, 9}, {7, 8}},
      {"8 to 8 with gray but without palette mapping is a plain copy", 8, 8, 2, {7, 8}, {7, 8}, kGray},
      {"8 to 8 with gray and palette mapping gives byte 0 of each entry", 8, 8, 3, {0, 7, 255},
       {255, 248, 0}, kGray | kMapPalette},
      {"1 to 8 mapped through the palette", 1, 8, 2, {0x80}, {254, 255}, kGray | kMapPalette},
      {"palette mapping without a palette is skipped", 1, 8, 2, {0x80}, {1, 0}, kGray | kMapPalette | kNoPalette},
      {"8 to 4 makes pairs, the odd last pixel in the high nibble", 8, 4, 3, {1, 2, 3}, {0x12, 0x30}},
      {"8 to 4 does not mask the second value", 8, 4, 2, {0x21, 0x35}, {0x35}},
      {"1 to 4 gives a nibble of 1 per set pixel", 1, 4, 3, {0xA0}, {0x10, 0x10}},
      {"24 to 8 is not handled", 24, 8, 1, {1, 2, 3}, {U}},
      {"24 to 8 not handled, then mapped by the gray step", 24, 8, 1, {1, 2, 3}, {250}, kGray | kMapPalette, {5}},
      // 16-bit target and its gray step
      {"24 to 16 as 5-5-5", 24, 16, 3, {8, 8, 8, 255, 255, 255, 255, 0, 0},
       {0x21, 0x04, 0xFF, 0x7F, 0x1F, 0x00}},
      {"24 to 16 as 5-6-5", 24, 16, 3, {8, 4, 8, 255, 255, 255, 0, 0, 255},
       {0x21, 0x08, 0xFF, 0xFF, 0x00, 0xF8}, kRgb565},
      {"16-bit gray step reads and writes 5-5-5, bit 15 kept", 16, 16, 3, {0, 0, 0, 0, 0, 0},
       {0x29, 0x25, 0x63, 0x0C, 0xFF, 0xFF}, kGray, {0x1F, 0x00, 0x00, 0x7C, 0xFF, 0xFF}},
      {"16-bit gray step with 5-6-5 output stays 5-6-5", 24, 16, 2, {255, 0, 0, 255, 255, 255},
       {0x69, 0x4A, 0xFF, 0xFF}, kGray | kRgb565},
      {"8 to 16 takes the palette entry", 8, 16, 1, {2}, {0x1F, 0x28}},
      {"8 to 16 without a palette is not handled", 8, 16, 1, {2}, {U, U}, kNoPalette},
      // 24- and 32-bit targets
      {"24 to 24 without reversal is a copy", 24, 24, 1, {200, 100, 50}, {200, 100, 50, U}},
      {"24 to 24 with gray", 24, 24, 1, {200, 100, 50}, {124, 124, 124}, kGray},
      {"24 to 24 reversed", 24, 24, 1, {1, 2, 3}, {3, 2, 1}, kReversed},
      {"24 to 32 sets byte 3 to 255", 24, 32, 1, {1, 2, 3}, {1, 2, 3, 255}},
      {"32 to 32 without reversal is a copy", 32, 32, 1, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"32 to 32 reversed exchanges bytes 0 and 2", 32, 32, 1, {1, 2, 3, 4}, {3, 2, 1, 4}, kReversed},
      {"32 to 32 with gray keeps byte 3", 32, 32, 1, {200, 100, 50, 9}, {124, 124, 124, 9}, kGray},
      {"32 to 24 drops byte 3", 32, 24, 1, {1, 2, 3, 4}, {1, 2, 3}},
      {"1 to 32 without palette: set bits white, clear bits black", 1, 32, 2, {0x80},
       {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF}, kNoPalette},
      {"1 to 32 with palette: entry 1 for set bits, entry 0 for clear", 1, 32, 3, {0x40},
       join({entry(0), entry(1), entry(0)})},
      {"1 to 24 ignores reversed bytes", 1, 24, 1, {0x80}, {254, 1, 84}, kReversed},
      {"4 to 32 takes the entry of each nibble", 4, 32, 2, {0x21}, join({entry(2), entry(1)})},
      {"64 to 32 narrows each channel to its high byte", 64, 32, 1, {0x01, 0x10, 0x02, 0x20, 0x03, 0x30, 0x04, 0x40},
       {0x10, 0x20, 0x30, 0x40}},
      {"64 to 32 reversed", 64, 32, 1, {0x01, 0x10, 0x02, 0x20, 0x03, 0x30, 0x04, 0x40}, {0x30, 0x20, 0x10, 0x40},
       kReversed},
      {"16 to 24 is not handled", 16, 24, 1, {0x1F, 0x00}, {U, U, U}},
      {"16 to 24 not handled, still turned gray", 16, 24, 1, {0x1F, 0x00}, {124, 124, 124}, kGray, {200, 100, 50}},
      {"48 to 32 is not handled", 48, 32, 1, {1, 2, 3, 4, 5, 6}, {U, U, U, U}},
      // 48- and 64-bit targets
      {"8 to 48 widens each byte to b * 257", 8, 48, 1, {1}, {254, 254, 1, 1, 84, 84}},
      {"24 to 48 with gray puts the gray level in all six bytes", 24, 48, 1, {200, 100, 50},
       {124, 124, 124, 124, 124, 124}, kGray},
      {"24 to 64 gives channel 3 the value 0xFFFF", 24, 64, 1, {1, 2, 3}, {1, 1, 2, 2, 3, 3, 0xFF, 0xFF}},
      {"64 to 64 without reversal keeps full precision", 64, 64, 1, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"64 to 64 reversed loses the low bytes", 64, 64, 1, {1, 2, 3, 4, 5, 6, 7, 8}, {6, 6, 4, 4, 2, 2, 8, 8},
       kReversed},
      {"64 to 64 with gray keeps channel 3", 64, 64, 1, {0, 200, 0, 100, 0, 50, 7, 9},
       {124, 124, 124, 124, 124, 124, 7, 9}, kGray},
      // depths outside the tables
      {"a 2-bit target is not handled and has no gray step", 8, 2, 4, {1, 1, 1, 1}, {U}, kGray},
      {"a 12-bit target is not handled", 8, 12, 1, {1}, {U, U}, kGray},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(hex(convertOne(c)), hex(c.want)) << c.name;
}

// output must hold four bytes, enough for 32 pixels, since targetRowBytes is fixed at 4. stride is
// the distance in bytes between source rows.
RowConverter eightToOne(const Bytes& rows, uint8_t* output, int32_t width, int32_t rowCount, int32_t stride) {
  RowConverter job{};
  job.outputRow = output;
  job.sourceRows = rows.data();
  job.width = width;
  job.rowCount = rowCount;
  job.sourceBits = 8;
  job.targetBits = 1;
  job.sourceRowBytes = stride;
  job.targetRowBytes = 4;
  return job;
}

TEST(RowConverter, AnswersRowsBelowRowCountOnly) {
  Bytes rows(5 * 8, 0);
  // A different pixel in each row makes every row pack to a different byte, so reading the wrong
  // row shows: row 2 must give 0x20.
  for (int row = 0; row < 5; ++row) rows[size_t(row) * 8 + size_t(row)] = 1;  // pixel `row` set in row `row`
  uint8_t output[4] = {};
  const RowConverter job = eightToOne(rows, output, 8, 5, 8);
  for (int row = 0; row < 5; ++row) {
    ASSERT_EQ(convertRow(job, row), output) << row;
    EXPECT_EQ(output[0], 0x80 >> row) << "row " << row << " starts sourceRowBytes after the one before";
  }
  // The loop left 0x08 here from row 4; the marker makes a write by the refused calls visible. Row
  // 5 would begin at byte 40, just past the source.
  output[0] = kUntouched;
  EXPECT_EQ(convertRow(job, 5), nullptr);
  EXPECT_EQ(convertRow(job, -1), nullptr) << "a negative row is answered like one past the end";
  EXPECT_EQ(output[0], kUntouched) << "a refused row writes nothing";
}

// Widths 1 to 20 cover one to three packed bytes, with full groups of eight and tails of every
// length from 1 to 7.
TEST(RowConverter, PackingToOneBitAndExpandingBackGivesTheRowForEveryWidth) {
  for (int32_t width = 1; width <= 20; ++width) {
    Bytes pixels(static_cast<size_t>(width), 0);
    // Since 7 leaves 1 when divided by 3, every third pixel is set, and the width shifts where the
    // pattern starts: width 4 sets only pixel 2.
    for (int32_t x = 0; x < width; ++x) pixels[size_t(x)] = uint8_t((x * 7 + width) % 3 == 0);
    // Filled with ones, so that unused tail bits must really be cleared and a byte past the row
    // must keep its value.
    uint8_t packed[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_NE(convertRow(eightToOne(pixels, packed, width, 1, width), 0), nullptr);
    // At most 3, for width 20, so packed[used] below is still inside the four bytes.
    const int32_t used = (width + 7) / 8;
    // A full last byte has no unused bits, and the mask would then be 0xFF and reject its pixels.
    // For width 10 the mask is 0x3F, the low six bits of the second byte.
    if (width % 8 != 0) {
      EXPECT_EQ(packed[used - 1] & (0xFF >> (width % 8)), 0) << "low bits of the tail, width " << width;
    }
    EXPECT_EQ(packed[used], 0xFF) << "nothing written past the row, width " << width;

    // The filler is neither 0 nor 1, so a pixel the expansion skips can't pass for a converted
    // one.
    Bytes unpacked(size_t(width), kUntouched);
    RowConverter back{};
    back.outputRow = unpacked.data();
    back.sourceRows = packed;
    back.width = width;
    back.rowCount = 1;
    back.sourceBits = 1;
    back.targetBits = 8;
    back.sourceRowBytes = 4;
    back.targetRowBytes = width;
    ASSERT_NE(convertRow(back, 0), nullptr);
    EXPECT_EQ(unpacked, pixels) << "width " << width;
  }
}

}  // namespace
