// Frames the reliability tests save and reduce, built the way a host builds them.
#pragma once

#include <cstdint>
#include <vector>

#include "frame_builder.h"

namespace reliability {

// Frames of each depth that the save handles, of one picture: 1 bit (written as it is), 8 bits
// (the indexed reduction), 24 and 32 bits (the tree quantizer).
inline std::vector<uint32_t> saveDepths() { return {1, 8, 24, 32}; }

// A true-colour frame (24 or 32 bits) of many colours: dark ones where the picture has a set bit,
// light ones elsewhere, so that the quantizer builds a tree of many nodes and the save still
// knows which pixels must come out black.
inline testing_support::FrameData colourfulFrame(uint32_t bits, const testing_support::BitPicture& dark,
                                                 uint32_t seed = 7) {
  testing_support::FrameData frame;
  frame.bitCount = bits;
  frame.width = dark.width;
  frame.height = dark.height;
  const uint32_t bytesPerPixel = bits / 8;
  const uint32_t stride = bits == 32 ? dark.width * 4 : testing_support::alignedStride(dark.width, bits);
  frame.pixels.assign(size_t(stride) * dark.height, 0);
  uint32_t state = seed;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return uint8_t(state >> 16);
  };
  for (uint32_t y = 0; y < dark.height; ++y) {
    for (uint32_t x = 0; x < dark.width; ++x) {
      uint8_t* pixel = frame.pixels.data() + size_t(y) * stride + size_t(x) * bytesPerPixel;
      const bool isDark = dark.at(x, y) != 0;
      for (int k = 0; k < 3; ++k) pixel[k] = uint8_t(isDark ? next() % 64 : 192 + next() % 64);
      if (bytesPerPixel == 4) pixel[3] = 255;
    }
  }
  return frame;
}

// An 8-bit frame of two grays. Dithered to black and white, its error stays on the gray axis that
// they span (saturated colours are the subject of reproducers_test).
inline testing_support::FrameData twoGrayIndexedFrame(const testing_support::BitPicture& dark) {
  return testing_support::frameFromPicture(
      8, dark, {testing_support::Entry{60, 60, 60, 255}, testing_support::Entry{200, 200, 200, 255}});
}

}  // namespace reliability
