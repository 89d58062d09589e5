// The command's PNG and JPEG reading in process, for a conversion that scales a picture down far:
// reduced while it is decoded, it is prepared as the whole picture is (PNG, its rows converted to
// sRGB one by one: exactly; JPEG, decoded from its DCT at a smaller size: within a few levels,
// with the EXIF orientation and the size it stands for right).
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "host/cli/picture_reader.h"
#include "host/picture/pipeline.h"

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

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// A PNG of that kind with random samples.
std::vector<uint8_t> pngOf(const PngKind& kind, uint32_t width, uint32_t height, uint32_t seed) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, appendBytes, nullptr);
  png_set_IHDR(png, info, width, height, kind.bitDepth, kind.colourType,
               kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::mt19937 random(seed);
  if (kind.colourType == PNG_COLOR_TYPE_PALETTE) {
    std::vector<png_color> palette(size_t(1) << kind.bitDepth);
    for (png_color& c : palette) c = {png_byte(random()), png_byte(random()), png_byte(random())};
    png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (kind.transparency) {
      std::vector<png_byte> alpha(palette.size() / 2 + 1);
      for (png_byte& a : alpha) a = png_byte(random());
      png_set_tRNS(png, info, alpha.data(), int(alpha.size()), nullptr);
    }
  } else if (kind.transparency) {
    const uint16_t most = uint16_t((1u << kind.bitDepth) - 1);
    png_color_16 colour{};
    colour.gray = colour.red = uint16_t(random() & most);
    colour.green = uint16_t(random() & most);
    colour.blue = uint16_t(random() & most);
    png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  if (kind.gamma > 0) png_set_gAMA(png, info, kind.gamma);
  if (kind.srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  if (kind.chroma) png_set_cHRM(png, info, 0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06);
  png_write_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  std::vector<std::vector<png_byte>> rows(height, std::vector<png_byte>(rowBytes));
  std::vector<png_bytep> pointers;
  for (auto& row : rows) {
    // Runs of one sample, so that the transparent colour turns up too.
    png_byte run = png_byte(random());
    for (png_byte& b : row) b = random() % 4 == 0 ? (run = png_byte(random())) : run;
    pointers.push_back(row.data());
  }
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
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
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  const std::vector<uint8_t> exif = {'E',  'x',  'i', 'f', 0, 0, 'I', 'I', 42,          0, 8, 0, 0, 0, 1, 0,
                                     0x12, 0x01, 3,   0,   1, 0, 0,   0,   orientation, 0, 0, 0, 0, 0, 0, 0};
  jpeg_write_marker(&info, JPEG_APP0 + 1, exif.data(), unsigned(exif.size()));
  std::vector<uint8_t> row(size_t(width) * 3);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t level = x < edge ? uint8_t(30 + y % 20) : uint8_t(220 - x % 16);
      row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = level;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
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

}  // namespace
