// The inputs lorq reads through its libraries besides PNG, JPEG and GIF: BMP of every depth and
// both RLE forms, PBM/PGM/PPM plain and raw, PAM, WebP still and animated, TIFF of several
// compressions, strips and tiles and pages; and GIF frames. Each fixture is written by ImageMagick
// from one colourful picture, and lorq's pixels are compared with ImageMagick's own reading of the
// same file.
#include <gtest/gtest.h>

#include <cstdlib>

#include "lorq_runner.h"
#include "peer_tools.h"
#include "picture_fixtures.h"
#include "test_support.h"

namespace cli_test {
namespace {

using testing_support::readFile;
using testing_support::writeFile;

// 37 x 23 (or taller): a colour gradient, a black bar and a white corner; with alpha, a
// transparent band.
Image colourful(bool withAlpha, uint32_t height = 23) {
  Image image(37, height);
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      Colour c{uint8_t(x * 7), uint8_t(y * 11), uint8_t((x + y) * 4), 255};
      if (y >= 10 && y < 13) c = kBlack;
      if (x > 30 && y < 5) c = kWhite;
      if (withAlpha && x < 4) c.a = uint8_t(x * 60);
      image.at(x, y) = c;
    }
  }
  return image;
}

Image fromRgba(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
  Image image(width, height);
  if (rgba.size() != size_t(width) * height * 4) return Image();
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    image.pixels[i] = {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]};
  }
  return image;
}

// The largest difference of any byte of any pixel (of alpha alone where both are transparent);
// 256 when the sizes differ.
int largestDifference(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return 256;
  int largest = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const Colour p = a.pixels[i], q = b.pixels[i];
    if (p.a == 0 && q.a == 0) continue;
    for (const int d : {p.r - q.r, p.g - q.g, p.b - q.b, p.a - q.a}) largest = std::max(largest, std::abs(d));
  }
  return largest;
}

struct ReaderCase {
  const char* file;
  const char* imageMagick;  // the options and the output of ImageMagick's convert
  const char* facts;        // the start of lorq info's line after "NAME: "
  int tolerance;            // largest difference allowed from ImageMagick's pixels
};

TEST(Readers, EveryInputFormatReadsToThePixelsImageMagickReads) {
  LORQ_REQUIRE_PEER(!testing_support::imageMagick().empty(), "ImageMagick");
  const std::string folder = freshFolder("readers");
  writeFile(folder + "/colour.png", pngBytes(colourful(false)));
  writeFile(folder + "/alpha.png", pngBytes(colourful(true)));
  const std::vector<ReaderCase> cases = {
      {"core.bmp", "colour.png bmp2:F", "BMP, 37 x 23, 24 bits per pixel", 0},
      {"v3.bmp", "colour.png bmp3:F", "BMP, 37 x 23, 24 bits per pixel", 0},
      {"v5-alpha.bmp", "alpha.png bmp:F", "BMP, 37 x 23, 32 bits per pixel", 0},
      {"mono.bmp", "colour.png -threshold 50% -type bilevel bmp3:F", "BMP, 37 x 23, 1 bit per pixel", 0},
      {"16.bmp", "colour.png -colors 16 -type palette bmp3:F", "BMP, 37 x 23, 4 bits per pixel", 0},
      {"256.bmp", "colour.png -colors 200 -type palette bmp3:F", "BMP, 37 x 23, 8 bits per pixel", 0},
      {"rle8.bmp", "colour.png -colors 200 -type palette -compress RLE bmp3:F", "BMP, 37 x 23, 8 bits per pixel, RLE",
       0},
      {"raw.pbm", "colour.png -threshold 50% pbm:F", "PBM, 37 x 23, 1 bit per pixel", 0},
      {"plain.pbm", "colour.png -threshold 50% -compress none pbm:F", "PBM, 37 x 23, 1 bit per pixel", 0},
      {"raw.pgm", "colour.png -colorspace gray pgm:F", "PGM, 37 x 23, 8-bit gray", 0},
      {"deep.pgm", "colour.png -colorspace gray -depth 16 pgm:F", "PGM, 37 x 23, 16-bit gray", 1},
      {"raw.ppm", "colour.png ppm:F", "PPM, 37 x 23, 8-bit RGB", 0},
      {"plain.ppm", "colour.png -compress none ppm:F", "PPM, 37 x 23, 8-bit RGB", 0},
      {"alpha.pam", "alpha.png pam:F", "PAM, 37 x 23, 8-bit RGBA", 0},
      {"lossless.webp", "alpha.png -define webp:lossless=true webp:F", "WebP, 37 x 23, lossless, RGBA", 0},
      {"lossy.webp", "colour.png -quality 90 webp:F", "WebP, 37 x 23, lossy, RGB", 3},
      {"plain.tif", "colour.png -compress none tiff:F", "TIFF, 37 x 23, 8-bit RGB", 0},
      // libtiff hands colours multiplied by alpha: dividing them again is exact to 255 / alpha / 2.
      {"lzw-alpha.tif", "alpha.png -compress lzw tiff:F", "TIFF, 37 x 23, 8-bit RGBA", 3},
      {"tiled.tif", "colour.png -define tiff:tile-geometry=16x16 -compress zip tiff:F", "TIFF, 37 x 23, 8-bit RGB", 0},
      {"strips.tif", "colour.png -define tiff:rows-per-strip=5 tiff:F", "TIFF, 37 x 23, 8-bit RGB", 0},
      {"fax.tif", "colour.png -threshold 50% -type bilevel -compress group4 tiff:F", "TIFF, 37 x 23, 1-bit bilevel", 0},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.file);
    std::string options = c.imageMagick;
    options.replace(options.find(":F"), 2, ":" + std::string(c.file));
    bool ok = false;
    runPeer("cd '" + folder + "' && " + testing_support::imageMagick() + " " + options, &ok);
    ASSERT_TRUE(ok) << "ImageMagick could not write " << c.file;
    const std::string path = folder + "/" + c.file;
    const std::vector<uint8_t> rgba =
        runPeer(testing_support::imageMagick() + " '" + path + "' -depth 8 rgba:- 2>/dev/null", &ok);
    ASSERT_TRUE(ok);
    const Image expected = fromRgba(rgba, 37, 23);
    const LorqRun run = runLorq({"convert", path, folder + "/out.png"});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_LE(largestDifference(readPng(readFile(folder + "/out.png")), expected), c.tolerance);
    const LorqRun info = runLorq({"info", path});
    EXPECT_EQ(info.status, 0) << info.errors;
    EXPECT_EQ(info.outputText().substr(0, path.size() + 2 + std::string(c.facts).size()), path + ": " + c.facts)
        << info.outputText();
  }
}

// TIFFs taller than a band of rows, in one strip, in strips and in tiles, stored top down, bottom
// up and with rows and columns exchanged: lorq reads them upright, as ImageMagick reads them
// turned by their orientation.
TEST(Readers, TallTiffsReadUprightWhateverTheirStripsAndOrientation) {
  LORQ_REQUIRE_PEER(!testing_support::imageMagick().empty(), "ImageMagick");
  const std::string folder = freshFolder("tall-tiffs");
  writeFile(folder + "/tall.png", pngBytes(colourful(false, 150)));
  struct Case {
    const char* file;
    const char* options;
    bool exchanged;  // orientations 5 to 8: the upright picture is 150 x 37
  };
  const std::vector<Case> cases = {
      {"one-strip.tif", "-compress lzw -define tiff:rows-per-strip=150", false},
      {"bottom-up-strips.tif", "-orient bottom-left -define tiff:rows-per-strip=7", false},
      {"bottom-up-one-strip.tif", "-orient bottom-right -compress zip -define tiff:rows-per-strip=150", false},
      {"bottom-up-tiles.tif", "-orient bottom-left -define tiff:tile-geometry=16x16", false},
      {"transposed-strips.tif", "-orient left-top -define tiff:rows-per-strip=7", true},
      {"quarter-turned-one-strip.tif", "-orient right-top -compress lzw -define tiff:rows-per-strip=150", true},
      {"transversed-tiles.tif", "-orient right-bottom -define tiff:tile-geometry=16x16", true},
      {"quarter-turned-back-strips.tif", "-orient left-bottom -define tiff:rows-per-strip=65", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = folder + "/" + c.file;
    bool ok = false;
    runPeer(testing_support::imageMagick() + " '" + folder + "/tall.png' " + c.options + " 'tiff:" + path + "'", &ok);
    ASSERT_TRUE(ok) << "ImageMagick could not write " << c.file;
    const std::vector<uint8_t> rgba =
        runPeer(testing_support::imageMagick() + " '" + path + "' -auto-orient -depth 8 rgba:- 2>/dev/null", &ok);
    ASSERT_TRUE(ok);
    const Image expected = c.exchanged ? fromRgba(rgba, 150, 37) : fromRgba(rgba, 37, 150);
    const LorqRun run = runLorq({"convert", path, folder + "/out.png"});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(largestDifference(readPng(readFile(folder + "/out.png")), expected), 0);
  }
}

// ImageMagick writes RLE8 only: an RLE4 file of 6 x 2 written here from the format's definition.
// Bottom row first: a run of six alternating 1, 0 (white, black), then six of 2 (red).
std::vector<uint8_t> rle4Bmp() {
  const std::vector<uint8_t> rows = {6, 0x10, 0, 0, 6, 0x22, 0, 0, 0, 1};
  const uint32_t palette = 16 * 4, offset = 14 + 40 + palette, size = offset + uint32_t(rows.size());
  const auto le32 = [](uint32_t v) {
    return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  };
  std::vector<uint8_t> file = {'B', 'M'};
  for (const auto& part : {le32(size), le32(0), le32(offset), le32(40), le32(6), le32(2)}) {
    file.insert(file.end(), part.begin(), part.end());
  }
  file.insert(file.end(), {1, 0, 4, 0});  // planes, bits per pixel
  for (const auto& part : {le32(2), le32(uint32_t(rows.size())), le32(2835), le32(2835), le32(16), le32(0)}) {
    file.insert(file.end(), part.begin(), part.end());
  }
  std::vector<uint8_t> colours(palette, 0);
  const uint8_t white[] = {255, 255, 255, 0}, red[] = {0, 0, 255, 0};  // blue, green, red, unused
  std::copy(white, white + 4, colours.begin() + 4);
  std::copy(red, red + 4, colours.begin() + 8);
  file.insert(file.end(), colours.begin(), colours.end());
  file.insert(file.end(), rows.begin(), rows.end());
  return file;
}

TEST(Readers, RunLengthEncodedBmpOfFourBits) {
  const std::string folder = freshFolder("rle4");
  writeFile(folder + "/rle4.bmp", rle4Bmp());
  const LorqRun run = runLorq({"convert", folder + "/rle4.bmp", folder + "/out.png"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const Image image = readPng(readFile(folder + "/out.png"));
  ASSERT_EQ(image.width, 6u);
  ASSERT_EQ(image.height, 2u);
  for (uint32_t x = 0; x < 6; ++x) {
    EXPECT_EQ(image.at(x, 0), (Colour{255, 0, 0, 255})) << x;
    EXPECT_EQ(image.at(x, 1), x % 2 ? kBlack : kWhite) << x;
  }
  const LorqRun info = runLorq({"info", folder + "/rle4.bmp"});
  EXPECT_EQ(info.outputText(),
            folder + "/rle4.bmp: BMP, 6 x 2, 4 bits per pixel, RLE, " + std::to_string(rle4Bmp().size()) + " bytes\n");
}

// Three frames of 6 x 1: frame k has pixel k black, the rest white.
void writeAnimation(const std::string& folder, const char* name, const char* options) {
  for (int k = 0; k < 3; ++k) {
    Image frame(6, 1, kWhite);
    frame.at(uint32_t(k), 0) = kBlack;
    writeFile(folder + "/f" + std::to_string(k) + ".png", pngBytes(frame));
  }
  bool ok = false;
  runPeer("cd '" + folder + "' && " + testing_support::imageMagick() + " " + options + " f0.png f1.png f2.png " + name,
          &ok);
  ASSERT_TRUE(ok) << "ImageMagick could not write " << name;
}

TEST(Readers, AnyFrameOfAnAnimationAndAWordWhenFramesAreLeftOut) {
  LORQ_REQUIRE_PEER(!testing_support::imageMagick().empty(), "ImageMagick");
  const std::string folder = freshFolder("frames");
  writeAnimation(folder, "anim.gif", "-delay 10");
  writeAnimation(folder, "anim.webp", "-delay 10 -define webp:lossless=true");
  writeAnimation(folder, "pages.tif", "");
  for (const char* name : {"anim.gif", "anim.webp", "pages.tif"}) {
    SCOPED_TRACE(name);
    const std::string path = folder + "/" + name;
    for (int k = 0; k < 3; ++k) {
      const std::string out = folder + "/frame.otb";
      const LorqRun byOption = runLorq({"convert", "--frame", std::to_string(k), path, out});
      ASSERT_EQ(byOption.status, 0) << byOption.errors;
      EXPECT_EQ(byOption.errors, "");
      std::string row(6, '.');
      row[size_t(k)] = '#';
      EXPECT_EQ(readOtb(readFile(out)).rows(), std::vector<std::string>{row}) << "frame " << k;
      const LorqRun bySuffix = runLorq({"convert", path + "[" + std::to_string(k) + "]", out});
      ASSERT_EQ(bySuffix.status, 0) << bySuffix.errors;
      EXPECT_EQ(readOtb(readFile(out)).rows(), std::vector<std::string>{row}) << "frame " << k;
    }
    const LorqRun first = runLorq({"convert", path, folder + "/first.otb"});
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.errors,
              "lorq: " + path + ": warning: frame 0 of 3 read, the others left out (choose one with --frame N)\n");
    const LorqRun beyond = runLorq({"info", "--frame", "5", path});
    EXPECT_EQ(beyond.status, 5);
    EXPECT_NE(beyond.errors.find("has 3 "), std::string::npos) << beyond.errors;
    const LorqRun info = runLorq({"info", path});
    EXPECT_NE(info.outputText().find(", 3 frames\n"), std::string::npos) << info.outputText();
  }
}

}  // namespace
}  // namespace cli_test

namespace cli_test {
namespace {

TEST(Readers, PbmOutputFeedsNetpbm) {
  LORQ_REQUIRE_PEER(testing_support::netpbm(), "netpbm");
  const std::string folder = freshFolder("pbm-out");
  const std::vector<std::string> rows = {"#.#.#.#.#", ".#.#.#.#.", "#########"};
  writeFile(folder + "/logo.png", pngBytes(imageFromRows(rows)));
  ASSERT_EQ(runLorq({"convert", folder + "/logo.png", folder + "/logo.pbm"}).status, 0);
  EXPECT_EQ(readPbm(readFile(folder + "/logo.pbm")).rows(), rows);
  bool ok = false;
  const std::vector<uint8_t> said = runPeer("pamfile '" + folder + "/logo.pbm'", &ok);
  EXPECT_TRUE(ok);
  EXPECT_NE(std::string(said.begin(), said.end()).find("PBM raw, 9 by 3"), std::string::npos);
  // And through a pipe, as netpbm's tools are used; lorq reads it back as well.
  LorqOptions options;
  options.input = readFile(folder + "/logo.png");
  const LorqRun piped = runLorq({"convert", "--to", "pbm", "-", "-"}, options);
  EXPECT_EQ(piped.output, readFile(folder + "/logo.pbm"));
  ASSERT_EQ(runLorq({"convert", folder + "/logo.pbm", folder + "/back.otb"}).status, 0);
  EXPECT_EQ(readOtb(readFile(folder + "/back.otb")).rows(), rows);
}

}  // namespace
}  // namespace cli_test
