// The PNG lorq writes decodes to exactly the picture's pixels, enlarged by the scale factor, in
// each form it chooses (one bit per pixel as gray or as a two-entry palette with or without
// transparency, RGB, RGBA): read back with libpng and with ImageMagick.
#include <gtest/gtest.h>
#include <png.h>

#include <random>
#include <string>
#include <vector>

#include "host/cli/png_writer.h"
#include "peers.h"
#include "test_support.h"

namespace {

using cli::Picture;
using cli::Rgba;

// Round-trips small pictures through cli::encodePng. The number and alpha of a kind's colours
// decide the form the file should have; pictureOf fills a picture from them, and enlarged works
// out the expected pixels without the encoder. The test checks the form in the header bytes, then
// the pixels with libpng and, where it is installed, ImageMagick. One seeded generator runs
// through all the cases, so adding or moving one changes the pictures after it.
struct Kind {
  const char* name;
  std::vector<Rgba> colours;  // the pixels are drawn from these
  int bitDepth;               // what the file should say
  int colourType;
};

// One or two colours fit in one bit per pixel: gray for opaque black and white in either order, a
// palette otherwise. A third colour needs 8 bits, with an alpha channel once one of the colours
// isn't opaque.
const std::vector<Kind> kKinds = {
    {"black and white", {{0, 0, 0, 255}, {255, 255, 255, 255}}, 1, PNG_COLOR_TYPE_GRAY},
    {"white and black", {{255, 255, 255, 255}, {0, 0, 0, 255}}, 1, PNG_COLOR_TYPE_GRAY},
    {"handset green and black", {{102, 204, 102, 255}, {0, 0, 0, 255}}, 1, PNG_COLOR_TYPE_PALETTE},
    {"one colour", {{12, 34, 56, 255}}, 1, PNG_COLOR_TYPE_PALETTE},
    {"white over clear", {{255, 255, 255, 255}, {0, 0, 0, 0}}, 1, PNG_COLOR_TYPE_PALETTE},
    {"two translucent", {{1, 2, 3, 128}, {250, 251, 252, 7}}, 1, PNG_COLOR_TYPE_PALETTE},
    {"three opaque", {{0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 1, 255}}, 8, PNG_COLOR_TYPE_RGB},
    {"three, one clear with colour", {{0, 0, 0, 255}, {255, 255, 255, 255}, {9, 8, 7, 0}}, 8, PNG_COLOR_TYPE_RGBA},
};

// The widths lie around byte boundaries of one-bit rows: 7 pixels leave a bit over, 8 fill a byte
// and 9 need a second one.
const std::vector<std::pair<uint32_t, uint32_t>> kSizes = {{1, 1}, {7, 3}, {8, 2}, {9, 5}, {17, 4}, {64, 3}};

Picture pictureOf(const Kind& kind, uint32_t width, uint32_t height, std::mt19937& random) {
  Picture picture(width, height);
  for (size_t i = 0; i < picture.pixelCount(); ++i) picture.setPixel(i, kind.colours[random() % kind.colours.size()]);
  // Every colour appears, so the file's form is the one the kind names.
  for (size_t k = 0; k < kind.colours.size() && k < picture.pixelCount(); ++k) picture.setPixel(k, kind.colours[k]);
  return picture;
}

std::vector<uint8_t> enlarged(const Picture& picture, uint32_t factor) {
  std::vector<uint8_t> rgba;
  for (uint32_t y = 0; y < picture.height * factor; ++y) {
    for (uint32_t x = 0; x < picture.width * factor; ++x) {
      // Integer division repeats each pixel: with factor 3, columns 0 to 2 come from pixel 0 and
      // columns 3 to 5 from pixel 1.
      const Rgba c = picture.pixel(size_t(y / factor) * picture.width + x / factor);
      rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
    }
  }
  return rgba;
}

std::vector<uint8_t> decodedByLibpng(const std::vector<uint8_t>& png, uint32_t* width, uint32_t* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  // Set between the two calls: the first fills in the file's own format, and PNG_IMAGE_SIZE
  // depends on the format asked for.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return {};
  *width = image.width;
  *height = image.height;
  return rgba;
}

std::vector<uint8_t> decodedByImageMagick(const std::string& path) {
  bool ok = false;
  return testing_support::runPeer(testing_support::imageMagick() + " 'png:" + path + "' rgba:-", &ok);
}

TEST(PngWriter, EachFormDecodesToThePicturesPixels) {
  std::mt19937 random(4242u);
  const bool withImageMagick = !testing_support::imageMagick().empty();
  for (const Kind& kind : kKinds) {
    for (const auto& size : kSizes) {
      for (uint32_t factor : {1u, 3u}) {
        const Picture picture = pictureOf(kind, size.first, size.second, random);
        const std::vector<uint8_t> png = cli::encodePng(picture, factor, "test.png");
        const std::string where = std::string(kind.name) + ", " + std::to_string(size.first) + " x " +
                                  std::to_string(size.second) + ", factor " + std::to_string(factor);
        // The signature and the IHDR chunk take 8 + 25 = 33 bytes, so the indexing below stays in
        // range.
        ASSERT_GT(png.size(), 33u) << where;
        // The header's bit depth and colour type (bytes 24 and 25) say which form was written.
        const bool singlePixel = size.first * size.second == 1;
        // A 1 x 1 picture holds only the kind's first colour, so a kind of several colours doesn't
        // tell its form.
        if (!singlePixel || kind.colours.size() == 1) {
          EXPECT_EQ(png[24], kind.bitDepth) << where;
          EXPECT_EQ(png[25], kind.colourType) << where;
        }
        const std::vector<uint8_t> want = enlarged(picture, factor);
        uint32_t width = 0, height = 0;
        EXPECT_EQ(decodedByLibpng(png, &width, &height), want) << where;
        EXPECT_EQ(width, size.first * factor);
        EXPECT_EQ(height, size.second * factor);
        if (withImageMagick) {
          const std::string path = testing_support::scratchPath("png_writer_round_trip.png");
          testing_support::writeFile(path, png);
          EXPECT_EQ(decodedByImageMagick(path), want) << where << " (ImageMagick)";
        }
      }
    }
  }
  // Comes last so that the libpng comparisons have run even where ImageMagick is absent.
  LORQ_REQUIRE_PEER(withImageMagick, "ImageMagick (decoded with libpng only)");
}

}  // namespace
