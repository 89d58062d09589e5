// Builders of WBMP and OTB file bytes, well-formed and broken, and of the 32-bit pixels that a
// load of them must give. Everything a test needs to state an input as "this picture in this
// format" and compare the host's buffer with what it should hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_support {

using Bytes = std::vector<uint8_t>;

// A one-bit picture as the file stores it: bits[y * width + x] is the file's bit, 0 or 1.
struct BitPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bits;
  uint8_t at(uint32_t x, uint32_t y) const { return bits[std::size_t(y) * width + x]; }
};

// A picture of a fixed pseudo-random pattern, different for each seed.
BitPicture patternPicture(uint32_t width, uint32_t height, uint32_t seed = 1);
// A picture from rows of '#' (bit 1) and anything else (bit 0), all of one length.
BitPicture pictureFromRows(const std::vector<const char*>& rows);

// The rows as both formats store them: each starts on a byte boundary, the first pixel in bit 7;
// the unused low bits of a row's last byte are set from unusedBits.
Bytes packRows(const BitPicture& picture, uint8_t unusedBits = 0);

// The WBMP multi-byte integer of a value (1 to 5 bytes).
Bytes multiByteInt(uint32_t value);
Bytes wbmpHeader(uint32_t width, uint32_t height);
Bytes wbmpFile(const BitPicture& picture, uint8_t unusedBits = 0);

// An OTB header: the info field (0x10 added for 16-bit sizes, 0x80 when further info bytes are
// given), the further info bytes, the sizes and the depth.
struct OtbHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  bool sixteenBitSizes = false;
  uint8_t depth = 1;
  Bytes furtherInfoBytes;  // the last must have bit 7 clear
};
Bytes otbHeader(const OtbHeader& header);
// A whole file; 16-bit sizes when either size does not fit a byte.
Bytes otbFile(const BitPicture& picture, uint8_t unusedBits = 0);
Bytes otbFile(const BitPicture& picture, const OtbHeader& header, uint8_t unusedBits = 0);

// The host pixels a load gives, each as the little-endian value of its four bytes
// (red, green, blue, alpha): WBMP 1 white 0xFFFFFFFF, 0 black 0xFF000000; OTB 1 black
// 0xFF000000, 0 light green 0xFF66CC66.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kOtbGreen = 0xFF66CC66u;
std::vector<uint32_t> wbmpPixels(const BitPicture& picture);
std::vector<uint32_t> otbPixels(const BitPicture& picture);
// Reads width x height 32-bit pixels from a buffer, byte order independent of the machine.
std::vector<uint32_t> pixelsAt(const void* buffer, uint32_t width, uint32_t height);

// Byte plumbing for broken inputs.
Bytes operator+(Bytes a, const Bytes& b);
Bytes repeated(uint8_t byte, std::size_t count);
Bytes withoutLast(Bytes bytes, std::size_t count);

}  // namespace testing_support
