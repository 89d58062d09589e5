// The rows the command's own reading of a PNG's image data gives (PlainPngData, without libpng),
// where the reader takes that reading (8-bit, not interlaced, no tRNS) and it reads to the end:
// the side of the comparison that png_reference.h gives libpng's rows for, in the tests and the
// picture fuzzer.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "host/cli/png_image_data.h"

namespace plain_png {

inline uint32_t bigEndian(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

class WholeRows final : public cli::PngRowSink {
 public:
  WholeRows(uint32_t width, uint32_t height) : width_(width), rgba(size_t(width) * height * 4) {}
  uint8_t* place(uint32_t y) override { return rgba.data() + size_t(y) * width_ * 4; }
  void done(uint32_t) override {}

 private:
  uint32_t width_;

 public:
  std::vector<uint8_t> rgba;
};

// Nothing when the reader would leave the file to libpng, or the reading stops at a fault.
// maxPixels bounds what a header may claim (0: any).
inline std::optional<std::vector<uint8_t>> rowsOf(const std::vector<uint8_t>& bytes, uint64_t maxPixels = 0) {
  static const unsigned kChannels[7] = {1, 0, 3, 0, 2, 0, 4};
  if (bytes.size() < 33 || bytes[24] != 8 || bytes[28] != 0 || bytes[25] > 6 || kChannels[bytes[25]] == 0) {
    return std::nullopt;
  }
  size_t idat = 0;
  for (size_t at = 8; at + 12 <= bytes.size() && idat == 0;) {
    const uint32_t length = bigEndian(&bytes[at]);
    if (std::memcmp(&bytes[at + 4], "tRNS", 4) == 0 || length > bytes.size() - at - 12) return std::nullopt;
    if (std::memcmp(&bytes[at + 4], "IDAT", 4) == 0) idat = at;
    at += size_t(length) + 12;
  }
  const uint32_t width = bigEndian(&bytes[16]), height = bigEndian(&bytes[20]);
  if (idat == 0 || (maxPixels != 0 && uint64_t(width) * height > maxPixels)) return std::nullopt;
  const std::optional<cli::PlainPngData> data =
      cli::PlainPngData::find(bytes, idat, width, height, kChannels[bytes[25]]);
  if (!data) return std::nullopt;
  WholeRows rows(width, height);
  if (!data->read(rows)) return std::nullopt;
  return std::move(rows.rgba);
}

}  // namespace plain_png
