/*
 * Builds the benchmark inputs in memory, each from simpler ones. fillPhotoLike writes noisy
 * gradients into a caller's buffer, photoLike allocates that buffer, and indexedPhotoLike reduces
 * the picture to indices whose colours fillCubePalette lays out. randomBits makes 1-bit rows,
 * which wbmpFile and otbFile append unpadded after their headers. Both random generators are
 * seeded anew on entry, so equal arguments give equal bytes in any order of calls.
 */
#include "bench_pictures.h"

#include <random>

namespace bench {

void fillPhotoLike(uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bytesPerPixel) {
  std::mt19937 random(20240611u);
  uint8_t* p = pixels;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x, p += bytesPerPixel) {
      const uint32_t noise = random();
      // The gradient reaches at most 254, so the noise of up to 15 can wrap the byte: 250 + 10 is
      // stored as 4.
      p[0] = uint8_t((x * 255 / width + (noise & 15)) & 0xFF);
      p[1] = uint8_t((y * 255 / height + ((noise >> 4) & 15)) & 0xFF);
      p[2] = uint8_t(((x + y) * 127 / (width + height) + 64 + ((noise >> 8) & 31)) & 0xFF);
      if (bytesPerPixel == 4) p[3] = 255;
    }
  }
}

std::vector<uint8_t> photoLike(uint32_t width, uint32_t height, uint32_t bytesPerPixel) {
  std::vector<uint8_t> pixels(size_t(width) * height * bytesPerPixel);
  fillPhotoLike(pixels.data(), width, height, bytesPerPixel);
  return pixels;
}

std::vector<uint8_t> indexedPhotoLike(uint32_t width, uint32_t height) {
  const std::vector<uint8_t> rgb = photoLike(width, height, 3);
  std::vector<uint8_t> indices(size_t(width) * height);
  for (size_t i = 0; i < indices.size(); ++i) {
    // Three bits, three bits and two bits: (200, 100, 70) gives 6 << 5 | 3 << 2 | 1 = 205.
    indices[i] = uint8_t((rgb[3 * i] >> 5) << 5 | (rgb[3 * i + 1] >> 5) << 2 | rgb[3 * i + 2] >> 6);
  }
  return indices;
}

void fillCubePalette(uint8_t (*entries)[4]) {
  for (int i = 0; i < 256; ++i) {
    entries[i][0] = uint8_t((i >> 5) * 36);
    entries[i][1] = uint8_t(((i >> 2) & 7) * 36);
    entries[i][2] = uint8_t((i & 3) * 85);
    entries[i][3] = 255;
  }
}

std::vector<uint8_t> randomBits(uint32_t width, uint32_t height, bool padded) {
  const size_t rowBytes = (size_t(width) + 7) / 8;
  // At width 72 a row has 9 bytes and a padded stride of 12; the padding stays zero.
  const size_t stride = padded ? (rowBytes + 3) / 4 * 4 : rowBytes;
  std::vector<uint8_t> rows(stride * height);
  std::mt19937 random(19990401u);
  for (uint32_t y = 0; y < height; ++y) {
    for (size_t i = 0; i < rowBytes; ++i) rows[y * stride + i] = uint8_t(random());
  }
  return rows;
}

namespace {

// Seven bits a byte, highest group first, with 0x80 on all but the last: 4000 becomes 0x9F 0x20,
// and 0 still takes one byte.
void appendMultiByteInt(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = uint8_t(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (n-- > 0) out.push_back(uint8_t(groups[n] | (n > 0 ? 0x80 : 0)));
}

void appendRows(std::vector<uint8_t>& out, uint32_t width, uint32_t height) {
  const std::vector<uint8_t> rows = randomBits(width, height, false);
  out.insert(out.end(), rows.begin(), rows.end());
}

}  // namespace

std::vector<uint8_t> wbmpFile(uint32_t width, uint32_t height) {
  std::vector<uint8_t> file = {0, 0};
  appendMultiByteInt(file, width);
  appendMultiByteInt(file, height);
  appendRows(file, width, height);
  return file;
}

// Both sizes must be below 65536, since the header keeps only their low 16 bits.
std::vector<uint8_t> otbFile(uint32_t width, uint32_t height) {
  // The info byte 0x10: 16-bit sizes, most significant byte first; then the depth, 1.
  std::vector<uint8_t> file = {0x10, uint8_t(width >> 8), uint8_t(width), uint8_t(height >> 8), uint8_t(height), 1};
  appendRows(file, width, height);
  return file;
}

}  // namespace bench
