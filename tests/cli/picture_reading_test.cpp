// The command's PNG and JPEG reading in process, for a conversion that scales a picture down far:
// reduced while it is decoded, it is prepared as the whole picture is (PNG, its rows converted to
// sRGB one by one: exactly; JPEG, decoded from its DCT at a smaller size: within a few levels,
// with the EXIF orientation and the size it stands for right). A JPEG of more scans than any
// encoder writes, each a pass over the whole picture, is refused.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "host/cli/exit_status.h"
#include "host/cli/picture_reader.h"
#include "host/picture/pipeline.h"
#include "tests/cli/picture_fixtures.h"

namespace {

struct PngKind {
  const char* name;
  int colourType;
  int bitDepth;
  bool transparency = false;  // a tRNS chunk
  double gamma = 0;           // a gAMA chunk's file gamma, 0: none
  bool srgb = false;
  bool interlaced = false;
  bool chroma = false;  // a cHRM chunk (sRGB's primaries)
};

// A PNG of that kind with random samples.
std::vector<uint8_t> pngOf(const PngKind& kind, uint32_t width, uint32_t height, uint32_t seed) {
  cli_test::PngForm form;
  form.colourType = kind.colourType;
  form.bitDepth = kind.bitDepth;
  form.interlaced = kind.interlaced;
  form.gamma = kind.gamma;
  form.srgb = kind.srgb;
  form.chroma = kind.chroma;
  std::mt19937 random(seed);
  if (kind.colourType == PNG_COLOR_TYPE_PALETTE) {
    form.palette.resize(size_t(1) << kind.bitDepth);
    for (png_color& c : form.palette) c = {png_byte(random()), png_byte(random()), png_byte(random())};
    if (kind.transparency) {
      form.alphas.resize(form.palette.size() / 2 + 1);
      for (png_byte& a : form.alphas) a = png_byte(random());
    }
  } else if (kind.transparency) {
    const uint16_t most = uint16_t((1u << kind.bitDepth) - 1);
    png_color_16 colour{};
    colour.gray = colour.red = uint16_t(random() & most);
    colour.green = uint16_t(random() & most);
    colour.blue = uint16_t(random() & most);
    form.key = colour;
  }
  const size_t rowBytes = cli_test::pngRowBytes(form, width);
  std::vector<uint8_t> samples(rowBytes * height);
  for (size_t y = 0; y < height; ++y) {
    // Runs of one sample, so that the transparent colour turns up too.
    png_byte run = png_byte(random());
    for (size_t i = 0; i < rowBytes; ++i) {
      samples[y * rowBytes + i] = random() % 4 == 0 ? (run = png_byte(random())) : run;
    }
  }
  return cli_test::pngOf(form, width, height, samples);
}

cli::Picture decoded(const std::vector<uint8_t>& bytes, bool jpeg, const picture::Settings* preparation,
                     std::optional<picture::Shrunk>* shrunk = nullptr) {
  cli::DecodeContext context("in", 0, -1);
  context.readFor(preparation);
  cli::Picture picture = jpeg ? cli::decodeJpeg(bytes, context) : cli::decodePng(bytes, context);
  if (shrunk != nullptr) *shrunk = context.shrunk();
  return picture;
}

picture::Settings fitWithin(uint32_t width, uint32_t height) {
  picture::Settings settings;
  settings.geometry = picture::Geometry::fit;
  settings.box = {width, height};
  return settings;
}

picture::Prepared preparedFrom(const cli::Picture& picture, const std::optional<picture::Shrunk>& shrunk,
                               const picture::Settings& settings) {
  return shrunk ? picture::prepare(cli::viewOf(picture), *shrunk, settings)
                : picture::prepare(cli::viewOf(picture), settings);
}

TEST(PictureReading, APngReadForAStrongReductionIsPreparedExactlyAsTheWholeOne) {
  const std::vector<PngKind> kinds = {
      {"RGBA 8", PNG_COLOR_TYPE_RGB_ALPHA, 8},
      {"RGB 16, gAMA 1.0 and cHRM", PNG_COLOR_TYPE_RGB, 16, false, 1.0, false, false, true},
      {"palette 4, tRNS, interlaced", PNG_COLOR_TYPE_PALETTE, 4, true, 0, false, true},
  };
  for (const PngKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const std::vector<uint8_t> bytes = pngOf(kind, 700, 403, 9u);
    for (const bool twoColours : {true, false}) {
      picture::Settings settings = fitWithin(72, 28);
      settings.twoColours = twoColours;
      std::optional<picture::Shrunk> shrunk;
      const cli::Picture reduced = decoded(bytes, false, &settings, &shrunk);
      ASSERT_TRUE(shrunk.has_value());
      EXPECT_EQ(shrunk->full, (picture::Size{700, 403}));
      EXPECT_EQ(shrunk->survey.has_value(), twoColours) << "the survey of the full rows, for two colours";
      EXPECT_LT(reduced.pixelCount() * 16, size_t(700) * 403);
      const cli::Picture whole = decoded(bytes, false, nullptr);
      EXPECT_EQ(preparedFrom(reduced, shrunk, settings).image.rgba, preparedFrom(whole, {}, settings).image.rgba);
    }
  }
}

// A JPEG of width x height: left of `edge` dark, right of it light, with an EXIF orientation.
std::vector<uint8_t> jpegOf(uint32_t width, uint32_t height, uint32_t edge, uint8_t orientation) {
  std::vector<uint8_t> samples;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t level = x < edge ? uint8_t(30 + y % 20) : uint8_t(220 - x % 16);
      samples.insert(samples.end(), {level, level, level});
    }
  }
  cli_test::JpegForm form;
  form.app1 = cli_test::exifOrientation(orientation);
  return cli_test::jpegOf(form, width, height, samples);
}

TEST(PictureReading, AJpegShrunkOnLoadStandsForTheUprightWholePicture) {
  struct Case {
    uint8_t orientation;
    picture::Size box;
    picture::Size upright;
    picture::Size block;  // of the upright picture: the DCT's 1/8 and then whole blocks
  };
  // 1200 x 640 stored; turned a quarter (6), it is 640 x 1200 upright. Fitted within 72 x 10 it
  // is 19 x 10: 1/8 from the DCT, then blocks of 3 x 4 of what that gives.
  for (const Case& c : std::vector<Case>{{1, {72, 10}, {1200, 640}, {8 * 3, 8 * 4}},
                                         {6, {10, 72}, {640, 1200}, {8 * 4, 8 * 3}},
                                         {3, {300, 300}, {1200, 640}, {2, 2}}}) {
    SCOPED_TRACE(int(c.orientation));
    const std::vector<uint8_t> bytes = jpegOf(1200, 640, 500, c.orientation);
    picture::Settings settings = fitWithin(c.box.width, c.box.height);
    settings.twoColours = false;
    std::optional<picture::Shrunk> shrunk;
    const cli::Picture reduced = decoded(bytes, true, &settings, &shrunk);
    ASSERT_TRUE(shrunk.has_value());
    EXPECT_EQ(shrunk->full, c.upright);
    EXPECT_EQ(shrunk->block, c.block);
    EXPECT_FALSE(shrunk->survey.has_value()) << "the reduced picture is surveyed";
    EXPECT_EQ(picture::boxReducedSize(c.upright, c.block), (picture::Size{reduced.width, reduced.height}));
    // The same result as the whole picture's, but for the few levels its scaled DCT differs by.
    const picture::Prepared fromReduced = preparedFrom(reduced, shrunk, settings);
    const picture::Prepared fromWhole = preparedFrom(decoded(bytes, true, nullptr), {}, settings);
    ASSERT_EQ(fromReduced.image.width, fromWhole.image.width);
    ASSERT_EQ(fromReduced.image.height, fromWhole.image.height);
    int most = 0;
    double sum = 0;
    for (size_t i = 0; i < fromWhole.image.rgba.size(); ++i) {
      const int difference = std::abs(int(fromReduced.image.rgba[i]) - int(fromWhole.image.rgba[i]));
      most = std::max(most, difference);
      sum += difference;
    }
    EXPECT_LE(most, 24);
    EXPECT_LE(sum / double(fromWhole.image.rgba.size()), 2.0);
  }
}

// Where each scan of a JPEG starts (its SOS markers).
std::vector<size_t> scanStarts(const std::vector<uint8_t>& jpeg) {
  std::vector<size_t> starts;
  size_t at = 2;  // after SOI
  while (at + 4 <= jpeg.size() && jpeg[at + 1] != 0xD9) {
    const bool scan = jpeg[at + 1] == 0xDA;
    if (scan) starts.push_back(at);
    at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    // A scan's coded data runs to the next marker that is neither a stuffed zero nor a restart.
    while (scan && at + 1 < jpeg.size() && (jpeg[at] != 0xFF || jpeg[at + 1] == 0 || (jpeg[at + 1] & 0xF8) == 0xD0)) {
      ++at;
    }
  }
  return starts;
}

// A progressive JPEG with copies of its first scan's header (each an empty scan over every block)
// before that scan, to `scans` scans in all.
std::vector<uint8_t> withScans(const std::vector<uint8_t>& jpeg, size_t scans) {
  const std::vector<size_t> starts = scanStarts(jpeg);
  const auto first = jpeg.begin() + long(starts.front());
  const auto firstHeaderEnd = first + 2 + (long(first[2]) << 8 | first[3]);
  std::vector<uint8_t> bytes(jpeg.begin(), first);
  for (size_t i = starts.size(); i < scans; ++i) bytes.insert(bytes.end(), first, firstHeaderEnd);
  bytes.insert(bytes.end(), first, jpeg.end());
  return bytes;
}

TEST(PictureReading, AJpegOfMoreScansThanEncodersWriteIsRefused) {
  cli_test::JpegForm form;
  form.progressive = true;
  const std::vector<uint8_t> jpeg = cli_test::jpegOf(form, 40, 24, std::vector<uint8_t>(40 * 24 * 3, 90));
  const cli::Picture read = decoded(withScans(jpeg, 100), true, nullptr);
  EXPECT_EQ(read.width, 40u);
  EXPECT_EQ(read.height, 24u);
  try {
    decoded(withScans(jpeg, 101), true, nullptr);
    FAIL() << "read";
  } catch (const cli::Failure& failure) {
    EXPECT_EQ(failure.status(), cli::ExitStatus::unsupported);
    EXPECT_STREQ(failure.what(), "in: JPEG files of more than 100 scans are not supported");
  }
}

}  // namespace
