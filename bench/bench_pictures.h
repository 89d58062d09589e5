// Inputs of the benchmarks, made from fixed seeds so that every run measures the same work: a
// photo-like true-colour picture, its 8-bit palette and 1-bit versions, and the bytes of WBMP and
// OTB files.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

constexpr uint32_t kWidth = 4000;
constexpr uint32_t kHeight = 3000;
constexpr uint32_t kLogoWidth = 72;
constexpr uint32_t kLogoHeight = 28;

// Smooth gradients with a little noise: many colours, as in a photograph. Rows of 3 or 4 bytes per
// pixel (colour bytes 0, 1, 2 and an opaque alpha), tightly packed.
std::vector<uint8_t> photoLike(uint32_t width, uint32_t height, uint32_t bytesPerPixel);
// Writes the same picture into pixels (width x height x bytesPerPixel bytes).
void fillPhotoLike(uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bytesPerPixel);

// The photo as indices into the palette of fillCubePalette (8 bits per pixel).
std::vector<uint8_t> indexedPhotoLike(uint32_t width, uint32_t height);
// 256 colours spread over the colour cube: entry i is ((i >> 5) * 36, ((i >> 2) & 7) * 36, (i & 3) * 85).
void fillCubePalette(uint8_t (*entries)[4]);

// Rows of 1-bit pixels, (width + 7) / 8 bytes each, padded to 4 bytes when padded is set.
std::vector<uint8_t> randomBits(uint32_t width, uint32_t height, bool padded);

// Whole files of width x height pixels whose rows are randomBits(width, height, false).
std::vector<uint8_t> wbmpFile(uint32_t width, uint32_t height);
std::vector<uint8_t> otbFile(uint32_t width, uint32_t height);

}  // namespace bench
