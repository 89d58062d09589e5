// lorq convert: pictures to OTB and WBMP and back to PNG, with the expected pixels, and the options
// that shape the picture on the way (--fit, --invert, --scale, --dither); pipeline_test.cpp has
// the rest of the preparation.
#include <gtest/gtest.h>

#include <map>

#include "handset_bits.h"
#include "lorq_runner.h"
#include "picture_fixtures.h"
#include "test_support.h"

namespace cli_test {
namespace {

using testing_support::readFile;
using testing_support::writeFile;

// The drawing of the round trips: black and white, with one transparent pixel that must end as
// background (white) in the handset file.
const std::vector<std::string> kDrawing = {
    "##..##..# ",
    "#.#.#.#.#.",
    ".########.",
};
// What kDrawing becomes at one bit a pixel: the space that ends the first row, the transparent
// pixel, turns into '.', and the other two rows stay as they are.
const std::vector<std::string> kDrawingBits = {
    "##..##..#.",
    "#.#.#.#.#.",
    ".########.",
};

// The picture that a reader should give back for a bit pattern, with a colour for the set bits and
// one for the clear ones. The size comes from the first row, so the list must not be empty and no
// row may be shorter than the first.
Image colouredBy(const std::vector<std::string>& bits, Colour set, Colour clear) {
  Image image(uint32_t(bits.front().size()), uint32_t(bits.size()));
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) image.at(x, y) = bits[y][x] == '#' ? set : clear;
  }
  return image;
}

// The rows are taken by value, so the caller's list stays as it was. Whatever is not '#' turns
// into '#', a space too, so give it rows of bits and not a drawing with transparent pixels.
std::vector<std::string> invertedRows(std::vector<std::string> rows) {
  for (std::string& row : rows) {
    for (char& c : row) c = c == '#' ? '.' : '#';
  }
  return rows;
}

// The sizes are asserted before the loops because the loops run over the wanted size and read the
// other picture at the same places. A failed ASSERT leaves this function but not the test that
// called it.
void expectPixels(const Image& have, const Image& want) {
  ASSERT_EQ(have.width, want.width);
  ASSERT_EQ(have.height, want.height);
  for (uint32_t y = 0; y < want.height; ++y) {
    for (uint32_t x = 0; x < want.width; ++x) {
      const Colour h = have.at(x, y), w = want.at(x, y);
      // The casts to int make the message show numbers; a uint8_t sent to a stream comes out as a
      // character.
      EXPECT_EQ(h, w) << "pixel " << x << "," << y << ": have " << int(h.r) << "," << int(h.g) << "," << int(h.b) << ","
                      << int(h.a) << " want " << int(w.r) << "," << int(w.g) << "," << int(w.b) << "," << int(w.a);
    }
  }
}

LorqRun convert(const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {"convert"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return runLorq(all);
}

TEST(Convert, PngToOtbSetsTheBlackPixelsAndBackToPngShowsThemOnGreen) {
  const std::string folder = freshFolder("png-otb-png");
  writeFile(folder + "/drawing.png", pngBytes(imageFromRows(kDrawing)));
  LorqRun run = convert({folder + "/drawing.png", folder + "/drawing.otb"});
  ASSERT_EQ(run.status, 0) << run.errors;
  // A status of 0 would also go with a warning, so standard error has to be empty as well.
  EXPECT_EQ(run.errors, "");
  const Bits bits = readOtb(readFile(folder + "/drawing.otb"));
  ASSERT_TRUE(bits.ok);
  EXPECT_EQ(bits.rows(), kDrawingBits);

  // The way back starts from the file whose bits were just checked, so a difference found below
  // comes from reading OTB or writing PNG.
  run = convert({folder + "/drawing.otb", folder + "/back.png"});
  ASSERT_EQ(run.status, 0) << run.errors;
  expectPixels(readPng(readFile(folder + "/back.png")), colouredBy(kDrawingBits, kBlack, kGreen));
}

TEST(Convert, JpegToWbmpClearsTheBlackPixelsAndBackToPngShowsBlackOnWhite) {
  // Blocks of 8 x 8 decode to flat colours whatever the encoder's rounding.
  std::vector<std::string> rows;
  // Four blocks of 8 x 8: rows 0 to 7 are black on the left, rows 8 to 15 on the right. The
  // colours change where JPEG's own blocks meet, so no block mixes the two.
  for (int y = 0; y < 16; ++y) rows.push_back(y < 8 ? "########........" : "........########");
  const std::string folder = freshFolder("jpeg-wbmp-png");
  writeFile(folder + "/checks.jpg", jpegBytes(imageFromRows(rows), 95));
  LorqRun run = convert({folder + "/checks.jpg", folder + "/checks.wbmp"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const Bits bits = readWbmp(readFile(folder + "/checks.wbmp"));
  ASSERT_TRUE(bits.ok);
  EXPECT_EQ(bits.rows(), invertedRows(rows)) << "in WBMP a set bit is white";

  run = convert({folder + "/checks.wbmp", folder + "/back.png"});
  ASSERT_EQ(run.status, 0) << run.errors;
  // An exact match can be asked for after a lossy JPEG because the picture went through one bit a
  // pixel, which leaves pure black and white.
  expectPixels(readPng(readFile(folder + "/back.png")), imageFromRows(rows));
}

TEST(Convert, GifWithTransparencyAndInterlacingKeepsItsInkOnly) {
  // GIF stores nine interlaced rows in the order 0, 8, 4, 2, 6, 1, 3, 5, 7. Left in that order,
  // the picture would begin with five rows of "#..#", which differs from the list here, so a
  // reader that does not put them back in place fails.
  const std::vector<std::string> rows = {"#..#", "####", "#..#", ".##.", "#..#", "####", "#..#", ".##.", "#..#"};
  std::vector<uint8_t> indices;
  for (const std::string& row : rows) {
    // The palette below is green, black, white: ink is entry 1, and no pixel uses entry 0.
    for (char c : row) indices.push_back(c == '#' ? 1 : 2);  // 2 is the transparent entry
  }
  const std::string folder = freshFolder("gif-otb");
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "progressive");
    writeFile(folder + "/logo.gif", gifBytes(4, 9, {kGreen, kBlack, kWhite}, indices, 2, interlaced));
    const LorqRun run = convert({folder + "/logo.gif", folder + "/logo.otb"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const Bits bits = readOtb(readFile(folder + "/logo.otb"));
    ASSERT_TRUE(bits.ok);
    EXPECT_EQ(bits.rows(), rows);
  }
}

TEST(Convert, OtbToWbmpKeepsBlackAsBlack) {
  // At nine pixels a row does not fit one byte. The ninth is black in both rows, so a loss past
  // the first byte shows.
  const std::vector<std::string> rows = {"#.##....#", "........#"};
  const std::string folder = freshFolder("otb-wbmp");
  writeFile(folder + "/in.otb", otbFile(rows));
  const LorqRun run = convert({folder + "/in.otb", folder + "/out.wbmp"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const Bits bits = readWbmp(readFile(folder + "/out.wbmp"));
  ASSERT_TRUE(bits.ok);
  EXPECT_EQ(bits.rows(), invertedRows(rows));
}

// OTB and WBMP to OTB and WBMP as they are (or inverted) go straight to the filter; the same
// bytes as through the preparation, which a threshold at half the gray range still takes.
TEST(Convert, HandsetFilesToHandsetFilesKeepTheBytesOfThePreparation) {
  const std::string folder = freshFolder("handset-direct");
  // Twelve pixels leave a part of a byte over, so comparing whole files below also covers the
  // unused bits that end the data.
  const std::vector<std::string> rows = {"#.##....#.##", "........#..#", ".##.##.##.##"};
  writeFile(folder + "/in.otb", otbFile(rows));
  // The WBMP input is made from the OTB one, so both show the same picture.
  const LorqRun toWbmp = convert({folder + "/in.otb", folder + "/in.wbmp"});
  ASSERT_EQ(toWbmp.status, 0) << toWbmp.errors;
  for (const char* input : {"in.otb", "in.wbmp"}) {
    for (const char* output : {"otb", "wbmp"}) {
      for (const bool invert : {false, true}) {
        SCOPED_TRACE(std::string(input) + " to " + output + (invert ? ", inverted" : ""));
        std::vector<std::string> direct = {folder + "/" + input, folder + "/direct." + output};
        std::vector<std::string> prepared = {"--threshold", "50%", folder + "/" + input,
                                             folder + "/prepared." + output};
        // The comma puts both insertions under the one condition. The two commands must be
        // inverted together, so that the threshold stays the only difference in how they treat the
        // picture.
        if (invert) direct.insert(direct.begin(), "--invert"), prepared.insert(prepared.begin(), "--invert");
        // The output names come back in later rounds. Without these two checks a failed run could
        // leave an earlier round's files to be compared, and they might well agree.
        ASSERT_EQ(convert(direct).status, 0);
        ASSERT_EQ(convert(prepared).status, 0);
        EXPECT_EQ(readFile(folder + "/direct." + output), readFile(folder + "/prepared." + output));
      }
    }
  }
}

TEST(Convert, FitScalesDownToTheHandsetSizeKeepingProportions) {
  struct FitCase {
    uint32_t width, height;
    const char* box;
    uint32_t wantWidth, wantHeight;
  };
  // The smaller of the two ratios sets the size. For 30 x 100 in 72x28 they are 72 / 30 = 2.4 and
  // 28 / 100 = 0.28, so the width becomes 30 * 0.28 = 8.4, that is 8. For 400 x 100 they are 0.18
  // and 0.28, which gives 72 x 18.
  const std::vector<FitCase> cases = {
      {144, 28, "72x14", 72, 14},   // twice an operator logo
      {30, 100, "72x28", 8, 28},    // tall: the height decides
      {400, 100, "72x28", 72, 18},  // wide: the width decides
      {20, 10, "72x14", 20, 10},    // already fits: never enlarged
  };
  const std::string folder = freshFolder("fit");
  for (const FitCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " in " + c.box);
    Image image(c.width, c.height);
    for (uint32_t y = 0; y < c.height; ++y) {
      // In the narrowest result, 8 pixels wide, the 15 black columns of 30 end near column 4, well
      // away from columns 0 and 7, which are looked at below.
      for (uint32_t x = 0; x < c.width / 2; ++x) image.at(x, y) = kBlack;
    }
    writeFile(folder + "/in.png", pngBytes(image));
    const LorqRun run = convert({"--fit", c.box, folder + "/in.png", folder + "/out.otb"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const Bits bits = readOtb(readFile(folder + "/out.otb"));
    ASSERT_TRUE(bits.ok);
    EXPECT_EQ(bits.width, c.wantWidth);
    EXPECT_EQ(bits.height, c.wantHeight);
    // Away from the edge that the resampler softens, the left half is black, the right white.
    for (uint32_t y = 0; y < bits.height; ++y) {
      EXPECT_TRUE(bits.at(0, y)) << "row " << y;
      EXPECT_FALSE(bits.at(bits.width - 1, y)) << "row " << y;
    }
  }
}

TEST(Convert, InvertFlipsBlackAndWhiteOnTheWayInAndOut) {
  const std::string folder = freshFolder("invert");
  writeFile(folder + "/drawing.png", pngBytes(imageFromRows(kDrawing)));
  LorqRun run = convert({"--invert", folder + "/drawing.png", folder + "/inverted.otb"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(readOtb(readFile(folder + "/inverted.otb")).rows(), invertedRows(kDrawingBits))
      << "the transparent pixel is white before the inversion, so it ends set";

  // This direction starts from a plain OTB and not from the inverted one above, where a second
  // inversion would undo the first.
  writeFile(folder + "/drawing.otb", otbFile(kDrawingBits));
  run = convert({"--invert", folder + "/drawing.otb", folder + "/inverted.png"});
  ASSERT_EQ(run.status, 0) << run.errors;
  expectPixels(readPng(readFile(folder + "/inverted.png")), colouredBy(kDrawingBits, kGreen, kBlack));
}

TEST(Convert, ScaleEnlargesEachPixelToABlock) {
  const std::string folder = freshFolder("scale");
  writeFile(folder + "/tiny.wbmp", wbmpFile({"#..", ".#."}));
  const LorqRun run = convert({"--scale", "4", folder + "/tiny.wbmp", folder + "/big.png"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const Image big = readPng(readFile(folder + "/big.png"));
  ASSERT_EQ(big.width, 12u);
  ASSERT_EQ(big.height, 8u);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 12; ++x) {
      // A pixel of the big picture comes from x / 4, y / 4 of the tiny one. The set bits at 0,0
      // and 1,1 become the blocks x 0 to 3, y 0 to 3 and x 4 to 7, y 4 to 7.
      const bool white = (y < 4 && x < 4) || (y >= 4 && x >= 4 && x < 8);  // WBMP: set is white
      EXPECT_EQ(big.at(x, y), white ? kWhite : kBlack) << x << "," << y;
    }
  }
}

// Whether each row's set bits are one run from the left: what a threshold gives on a left-to-right
// gradient from dark to light, and what dithering breaks up.
bool everyRowIsADarkPrefix(const Bits& bits) {
  // The flag starts afresh on every row. "##.." passes and "#.#." fails at its third pixel; a row
  // wholly set or wholly clear passes too.
  for (uint32_t y = 0; y < bits.height; ++y) {
    bool seenClear = false;
    for (uint32_t x = 0; x < bits.width; ++x) {
      if (bits.at(x, y) && seenClear) return false;
      seenClear = seenClear || !bits.at(x, y);
    }
  }
  return true;
}

TEST(Convert, DitherAutoDithersAPhotoButThresholdsADrawing) {
  const std::string folder = freshFolder("dither");
  // 64 columns in steps of 4 give the grays 0 to 252, so nothing overflows the byte and each row
  // grows lighter from left to right.
  Image gradient(64, 8);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 64; ++x) gradient.at(x, y) = {uint8_t(x * 4), uint8_t(x * 4), uint8_t(x * 4), 255};
  }
  // Black and a near-black that an encoder left behind, on the handset green.
  Image drawing(24, 6, kGreen);
  // Columns 2 to 21 of rows 2 and 3, black in the odd columns and near-black in the even ones,
  // which makes three colours with the green.
  for (uint32_t x = 2; x < 22; ++x) drawing.at(x, 2) = drawing.at(x, 3) = (x % 2 ? kBlack : Colour{1, 1, 1, 255});
  writeFile(folder + "/gradient.png", pngBytes(gradient));
  writeFile(folder + "/drawing.png", pngBytes(drawing));

  std::map<std::string, std::vector<uint8_t>> outputs;
  for (const char* picture : {"gradient", "drawing"}) {
    for (const char* dither : {"auto", "on", "off"}) {
      const std::string out = folder + "/" + picture + "-" + dither + ".otb";
      const LorqRun run = convert({"--dither", dither, folder + "/" + picture + ".png", out});
      ASSERT_EQ(run.status, 0) << run.errors;
      // The keys are picture and option joined, such as "gradient-auto". The lookups below use
      // operator[], which would quietly give an empty file for a misspelt key.
      outputs[std::string(picture) + "-" + dither] = readFile(out);
    }
  }
  EXPECT_TRUE(everyRowIsADarkPrefix(readOtb(outputs["gradient-off"])));
  EXPECT_FALSE(everyRowIsADarkPrefix(readOtb(outputs["gradient-on"])));
  // This asks that auto break up the rows, not that its bytes equal those of "on".
  EXPECT_FALSE(everyRowIsADarkPrefix(readOtb(outputs["gradient-auto"])));
  EXPECT_EQ(outputs["drawing-auto"], outputs["drawing-off"]);
  // That auto and off agree does not yet show that they are right, so the bits are checked as
  // well: both blacks set, the green clear.
  std::vector<std::string> drawingBits(6, std::string(24, '.'));
  drawingBits[2] = drawingBits[3] = ".." + std::string(20, '#') + "..";
  EXPECT_EQ(readOtb(outputs["drawing-auto"]).rows(), drawingBits);
}

TEST(Convert, SeveralInputsGoToAFolderAndAFailureSpoilsOnlyItsOwn) {
  const std::string folder = freshFolder("several");
  const std::string out = freshFolder("several-out");
  writeFile(folder + "/a.png", pngBytes(imageFromRows({"#.", ".#"})));
  // The eight bytes of PNG's signature and two more: enough to be taken for a PNG, too little for
  // its first chunk.
  writeFile(folder + "/broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0});
  writeFile(folder + "/c.otb", otbFile({"##", ".."}));
  // The broken file stands between two good ones, so c.wbmp shows that the work goes on after a
  // failure.
  const LorqRun run =
      convert({"--to", "wbmp", "-o", out, folder + "/a.png", folder + "/broken.png", folder + "/c.otb"});
  EXPECT_EQ(run.status, 4) << run.errors;
  EXPECT_NE(run.errors.find(folder + "/broken.png: not a well-formed PNG file"), std::string::npos) << run.errors;
  EXPECT_EQ(filesIn(out), (std::vector<std::string>{"a.wbmp", "c.wbmp"}));
  EXPECT_EQ(readWbmp(readFile(out + "/a.wbmp")).rows(), (std::vector<std::string>{".#", "#."}));
  EXPECT_EQ(readWbmp(readFile(out + "/c.wbmp")).rows(), (std::vector<std::string>{"..", "##"}));
}

TEST(Convert, AnExistingOutputIsReplacedWhole) {
  const std::string folder = freshFolder("replace");
  // The old file's 500 bytes are far more than the 7 of the new one, so a file written over in
  // place without being cut would show its old tail.
  writeFile(folder + "/out.otb", std::vector<uint8_t>(500, 0xAA));
  writeFile(folder + "/in.wbmp", wbmpFile({"#"}));
  const LorqRun run = convert({folder + "/in.wbmp", folder + "/out.otb"});
  ASSERT_EQ(run.status, 0) << run.errors;
  // After the first byte come the width 1 and the height 1 in two bytes each, then 1 bit per
  // pixel, then the single row.
  EXPECT_EQ(readFile(folder + "/out.otb"), (std::vector<uint8_t>{0x10, 0, 1, 0, 1, 1, 0x00}))
      << "a white pixel is a clear bit in OTB";
  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"in.wbmp", "out.otb"})) << "no temporary file left";
}

}  // namespace
}  // namespace cli_test
