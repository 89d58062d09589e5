// Small pictures for the command's tests, made in the test with the same libraries a user's
// programs would use (libpng, libjpeg-turbo, giflib), and PNG outputs read back to pixels.
#pragma once

#include <cstdint>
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
// A well-formed PNG header of any size, with no pixel data behind it: a picture too large to
// make whose header still reads.
std::vector<uint8_t> pngHeaderOnly(uint32_t width, uint32_t height);
Image readPng(const std::vector<uint8_t>& bytes);  // an empty image when the bytes are no PNG
std::vector<uint8_t> jpegBytes(const Image& image, int quality);
// A GIF of palette indices; transparentIndex -1 for none.
std::vector<uint8_t> gifBytes(uint32_t width, uint32_t height, const std::vector<Colour>& palette,
                              const std::vector<uint8_t>& indices, int transparentIndex, bool interlaced);
// The first image of a GIF file on its logical screen (transparent pixels as kClear).
Image readGifFile(const std::string& path);

}  // namespace cli_test
