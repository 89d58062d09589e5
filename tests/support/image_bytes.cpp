/*
 * Turns one-bit pictures into the bytes of WBMP and OTB files, and into the 32-bit pixels expected
 * from loading them. Both file builders put a header in front of the same packRows output, so the
 * formats differ only in that header and in the colour a set bit maps to. The pieces are joined
 * with the operator+ defined near the end. Nothing is kept between calls: equal arguments give
 * equal bytes.
 */
#include "image_bytes.h"

#include <cstring>

namespace testing_support {

BitPicture patternPicture(uint32_t width, uint32_t height, uint32_t seed) {
  BitPicture picture{width, height, std::vector<uint8_t>(size_t(width) * height)};
  uint32_t state = seed * 2654435761u + 1;
  for (uint8_t& bit : picture.bits) {
    state = state * 1664525u + 1013904223u;  // a fixed linear congruential sequence
    // The top bit is taken because the low bits of a sequence modulo 2^32 repeat after few steps;
    // the lowest would simply alternate.
    bit = uint8_t(state >> 31);
  }
  return picture;
}

BitPicture pictureFromRows(const std::vector<const char*>& rows) {
  BitPicture picture;
  picture.height = uint32_t(rows.size());
  picture.width = rows.empty() ? 0 : uint32_t(std::strlen(rows[0]));
  for (const char* row : rows) {
    // The first row sets the width, so each later row must be at least as long; characters beyond
    // that width are ignored.
    for (uint32_t x = 0; x < picture.width; ++x) picture.bits.push_back(row[x] == '#' ? 1 : 0);
  }
  return picture;
}

Bytes packRows(const BitPicture& picture, uint8_t unusedBits) {
  const uint32_t rowBytes = (picture.width + 7) / 8;
  Bytes out;
  for (uint32_t y = 0; y < picture.height; ++y) {
    for (uint32_t b = 0; b < rowBytes; ++b) {
      uint8_t byte = 0;
      for (uint32_t bit = 0; bit < 8; ++bit) {
        const uint32_t x = b * 8 + bit;
        // With width 10 a row takes (10 + 7) / 8 = 2 bytes. In the second, x 10 to 15 lie outside
        // the picture and take bits 5 to 0 of unusedBits, the positions they also fill in the
        // output.
        const uint8_t value = x < picture.width ? picture.at(x, y) : uint8_t((unusedBits >> (7 - bit)) & 1);
        byte = uint8_t(byte | (value << (7 - bit)));
      }
      out.push_back(byte);
    }
  }
  return out;
}

Bytes multiByteInt(uint32_t value) {
  Bytes groups;
  // Runs at least once, so that 0 still gives one byte. Lower groups come out first and are pushed
  // back by the higher ones: 300 gives 0x2C, then 0x02 in front of it, and the marking below makes
  // that 0x82 0x2C.
  do {
    groups.insert(groups.begin(), uint8_t(value & 0x7F));
    value >>= 7;
  } while (value != 0);
  for (size_t i = 0; i + 1 < groups.size(); ++i) groups[i] |= 0x80;
  return groups;
}

Bytes wbmpHeader(uint32_t width, uint32_t height) { return Bytes{0, 0} + multiByteInt(width) + multiByteInt(height); }

Bytes wbmpFile(const BitPicture& picture, uint8_t unusedBits) {
  return wbmpHeader(picture.width, picture.height) + packRows(picture, unusedBits);
}

Bytes otbHeader(const OtbHeader& header) {
  uint8_t infoField = header.sixteenBitSizes ? 0x10 : 0x00;
  if (!header.furtherInfoBytes.empty()) infoField |= 0x80;
  Bytes out{infoField};
  out = out + header.furtherInfoBytes;
  for (uint32_t size : {header.width, header.height}) {
    // The high byte goes first. Without sixteenBitSizes only the low byte is written, so a size of
    // 300 comes out as 44.
    if (header.sixteenBitSizes) out.push_back(uint8_t(size >> 8));
    out.push_back(uint8_t(size));
  }
  out.push_back(header.depth);
  return out;
}

Bytes otbFile(const BitPicture& picture, uint8_t unusedBits) {
  OtbHeader header;
  header.width = picture.width;
  header.height = picture.height;
  header.sixteenBitSizes = picture.width > 255 || picture.height > 255;
  return otbFile(picture, header, unusedBits);
}

Bytes otbFile(const BitPicture& picture, const OtbHeader& header, uint8_t unusedBits) {
  return otbHeader(header) + packRows(picture, unusedBits);
}

namespace {
std::vector<uint32_t> mapBits(const BitPicture& picture, uint32_t set, uint32_t clear) {
  std::vector<uint32_t> out;
  out.reserve(picture.bits.size());
  for (uint8_t bit : picture.bits) out.push_back(bit ? set : clear);
  return out;
}
}  // namespace

std::vector<uint32_t> wbmpPixels(const BitPicture& picture) { return mapBits(picture, kWhite, kBlack); }
std::vector<uint32_t> otbPixels(const BitPicture& picture) { return mapBits(picture, kBlack, kOtbGreen); }

std::vector<uint32_t> pixelsAt(const void* buffer, uint32_t width, uint32_t height) {
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  std::vector<uint32_t> out(size_t(width) * height);
  for (size_t i = 0; i < out.size(); ++i, bytes += 4) {
    // Each byte is widened before its shift: left as a promoted int, a value of 0x80 or more
    // shifted by 24 would not fit.
    out[i] = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
  }
  return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes repeated(uint8_t byte, std::size_t count) { return Bytes(count, byte); }

Bytes withoutLast(Bytes bytes, std::size_t count) {
  // The comparison keeps the unsigned subtraction from wrapping; dropping more bytes than there
  // are gives an empty result.
  bytes.resize(bytes.size() > count ? bytes.size() - count : 0);
  return bytes;
}

}  // namespace testing_support
