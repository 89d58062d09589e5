// Small pictures for the command's tests, made in the test with the same libraries a user's
// programs would use (libpng, libjpeg-turbo, giflib), and PNG outputs read back to pixels.
#pragma once

#include <png.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli_test {

struct Colour {
  uint8_t r, g, b, a;
  bool operator==(const Colour& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const Colour& o) const { return !(*this == o); }
};

constexpr Colour kBlack{0, 0, 0, 255};
constexpr Colour kWhite{255, 255, 255, 255};
constexpr Colour kGreen{102, 204, 102, 255};  // the handset background the filter decodes OTB to
constexpr Colour kClear{0, 0, 0, 0};

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<Colour> pixels;  // row by row
  Image() = default;
  Image(uint32_t w, uint32_t h, Colour fill = kWhite) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  Colour& at(uint32_t x, uint32_t y) { return pixels[size_t(y) * width + x]; }
  const Colour& at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

// An image from rows of characters: '#' black, '.' white, 'g' green, ' ' transparent.
Image imageFromRows(const std::vector<std::string>& rows);

std::vector<uint8_t> pngBytes(const Image& image);

// How a PNG fixture is stored and the chunks it carries besides its pixels.
struct PngForm {
  int colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  int bitDepth = 8;
  bool interlaced = false;
  std::optional<int> filters;       // PNG_FILTER_* allowed; none: libpng's choice
  std::vector<png_color> palette;   // PLTE
  std::vector<png_byte> alphas;     // tRNS of a palette
  std::optional<png_color_16> key;  // tRNS of a colour or gray level
  double gamma = 0;                 // the gAMA chunk's file gamma, 0: none
  bool srgb = false;
  bool chroma = false;           // a cHRM chunk of sRGB's primaries
  std::vector<uint8_t> profile;  // iCCP, empty: none
};
// The size of one stored row of samples (without the filter byte) of that form.
size_t pngRowBytes(const PngForm& form, uint32_t width);
// A PNG by libpng of `samples`, its rows as stored (pngRowBytes each, 16-bit samples high byte
// first), one after the other.
std::vector<uint8_t> pngOf(const PngForm& form, uint32_t width, uint32_t height, const std::vector<uint8_t>& samples);
// A PNG chunk: length, type, data and CRC.
std::vector<uint8_t> pngChunk(const char* type, const std::vector<uint8_t>& data);
// A well-formed PNG header of any size, with no pixel data behind it: a picture too large to
// make whose header still reads.
std::vector<uint8_t> pngHeaderOnly(uint32_t width, uint32_t height);
Image readPng(const std::vector<uint8_t>& bytes);  // an empty image when the bytes are no PNG

std::vector<uint8_t> jpegBytes(const Image& image, int quality);

// What a JPEG fixture's samples are and what it carries besides them.
enum class JpegSamples { gray, rgb, rgba, cmyk };  // CMYK as Adobe's inverted form, 255 no ink
struct JpegForm {
  JpegSamples samples = JpegSamples::rgb;
  int quality = 90;
  std::vector<uint8_t> app1;  // an APP1 marker's bytes (EXIF), empty: none
  std::vector<uint8_t> app2;  // an APP2 marker's bytes (ICC profile), empty: none
  bool progressive = false;   // libjpeg's usual progression of scans
};
// A JPEG by libjpeg of `samples`, row by row, 1, 3 or 4 bytes a pixel as the form says.
std::vector<uint8_t> jpegOf(const JpegForm& form, uint32_t width, uint32_t height, const std::vector<uint8_t>& samples);
// An EXIF block with one entry, the orientation, in little-endian TIFF form: a JPEG's APP1.
std::vector<uint8_t> exifOrientation(uint8_t orientation);

// A GIF of palette indices; transparentIndex -1 for none.
std::vector<uint8_t> gifBytes(uint32_t width, uint32_t height, const std::vector<Colour>& palette,
                              const std::vector<uint8_t>& indices, int transparentIndex, bool interlaced);
// The first image of a GIF file on its logical screen (transparent pixels as kClear).
Image readGifFile(const std::string& path);

}  // namespace cli_test
