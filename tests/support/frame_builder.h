// Frames for save tests, built the way a host builds them: a picture of dark and light pixels
// turned into a frame of a chosen depth (with several dark and light colours where the depth
// allows it), held in a host document whose frame 0 it is. The pixels stay the test's (the frame
// does not own them) until a reduction gives the frame pages of its own.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image_bytes.h"
#include "interface/image_frame.h"
#include "interface/result_codes.h"
#include "test_host.h"

namespace testing_support {

using Entry = std::array<uint8_t, 4>;
constexpr Entry kBlackEntry{0, 0, 0, 255};
constexpr Entry kWhiteEntry{255, 255, 255, 255};

// The indexed frames' palette: light, dark, dark (red, mean 85), light (mean 166).
const std::vector<Entry> kMixedPalette{{250, 250, 250, 255}, {10, 10, 10, 255}, {255, 0, 0, 255}, {200, 200, 100, 255}};

struct FrameData {
  uint32_t bitCount = 32;
  uint32_t width = 0;
  uint32_t height = 0;
  Bytes pixels;                // rows as the frame holds them, padded to 4 bytes below 32 bits
  std::vector<Entry> palette;  // entries from 0
};

// Bytes from one row to the next: padded to a multiple of 4, as frames of fewer than 32 bits are.
inline uint32_t alignedStride(uint32_t width, uint32_t bits) {
  return uint32_t((uint64_t(width) * bits + 31) / 32 * 4);
}

// A frame whose dark pixels (bit 1 of `dark`) and light pixels use the depth's colours. 1 bit:
// index 1 is dark, entry 0 white and entry 1 black, or the two given colours (dark first). 4 and 8 bits: the mixed
// palette, alternating its two dark and two light entries, or the two given colours (dark first)
// in their places. 24 and 32 bits: black and white, or the two given colours (dark first).
inline FrameData frameFromPicture(uint32_t bits, const BitPicture& dark, const std::vector<Entry>& colours = {}) {
  FrameData frame;
  frame.bitCount = bits;
  frame.width = dark.width;
  frame.height = dark.height;
  const uint32_t stride = bits == 32 ? dark.width * 4 : alignedStride(dark.width, bits);
  frame.pixels.assign(size_t(stride) * dark.height, 0);
  const Entry darkColour = colours.size() == 2 ? colours[0] : kBlackEntry;
  const Entry lightColour = colours.size() == 2 ? colours[1] : kWhiteEntry;
  if (bits == 1) frame.palette = {lightColour, darkColour};
  if (bits == 4 || bits == 8) {
    frame.palette =
        colours.size() == 2 ? std::vector<Entry>{lightColour, darkColour, darkColour, lightColour} : kMixedPalette;
  }
  for (uint32_t y = 0; y < dark.height; ++y) {
    uint8_t* row = frame.pixels.data() + size_t(y) * stride;
    for (uint32_t x = 0; x < dark.width; ++x) {
      const bool isDark = dark.at(x, y) != 0;
      const uint8_t index = isDark ? ((x + y) % 2 ? 1 : 2) : ((x + y) % 2 ? 0 : 3);
      const Entry& colour = isDark ? darkColour : lightColour;
      switch (bits) {
        case 1:
          if (isDark) row[x / 8] = uint8_t(row[x / 8] | (0x80 >> (x % 8)));
          break;
        case 4: row[x / 2] = uint8_t(row[x / 2] | (x % 2 ? index : index << 4)); break;
        case 8: row[x] = index; break;
        default: std::memcpy(row + size_t(x) * (bits / 8), colour.data(), bits / 8); break;
      }
    }
  }
  return frame;
}

// A frame of any depth over given rows (for depths the builder above does not make).
inline FrameData frameOfRows(uint32_t bits, uint32_t width, uint32_t height, Bytes pixels,
                             std::vector<Entry> palette = {}) {
  FrameData frame;
  frame.bitCount = bits;
  frame.width = width;
  frame.height = height;
  frame.pixels = std::move(pixels);
  frame.palette = std::move(palette);
  return frame;
}

class SaveDocument {
 public:
  explicit SaveDocument(const FrameData& data, uint32_t formatId = 0) : pixels_(data.pixels), document_(formatId) {
    void* buffer = pixels_.empty() ? nullptr : pixels_.data();
    auto* frame = new ImageFrame(buffer, data.width, data.height, false);
    if (data.bitCount != 32) frame->setPixels(buffer, data.bitCount, data.width, data.height, 1);
    for (size_t i = 0; i < data.palette.size() && i < 256; ++i) {
      std::memcpy(frame->palette.entries[i], data.palette[i].data(), 4);
    }
    document_.addFrame(frame);
  }
  // A document without frames.
  SaveDocument() : document_(0) {}

  test_host::TestDocument& document() { return document_; }
  ImageDoc* doc() { return &document_.doc(); }
  ImageFrame& frame() { return document_.frame(0); }
  const void* originalPixels() const { return pixels_.empty() ? nullptr : pixels_.data(); }

 private:
  Bytes pixels_;  // declared first: outlives the document and its frame
  test_host::TestDocument document_;
};

// What a load of the saved file must give for each pixel of the picture: black for dark pixels,
// white (WBMP) or the light green background (OTB) for light ones.
inline std::vector<uint32_t> expectedLoad(uint32_t formatId, const BitPicture& dark) {
  std::vector<uint32_t> pixels;
  for (uint8_t bit : dark.bits) pixels.push_back(bit ? kBlack : (formatId == OTA ? kOtbGreen : kWhite));
  return pixels;
}

}  // namespace testing_support
