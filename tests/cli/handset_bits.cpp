/*
 * Turns rows of '#' and '.' into small OTB and WBMP files, and such bytes back into Bits, so that
 * pictures can be compared as text. Each reader checks its own header and then shares readRows;
 * each writer puts its own header before the bytes from packedRows. A failed read leaves ok false,
 * and rows() is then empty.
 */
#include "handset_bits.h"

namespace cli_test {
namespace {

Bits readRows(const std::vector<uint8_t>& bytes, size_t offset, uint32_t width, uint32_t height) {
  Bits bits;
  bits.width = width;
  bits.height = height;
  const size_t rowBytes = (size_t(width) + 7) / 8;
  // Too few bytes return with ok false but width and height already filled in; extra bytes after
  // the last row are accepted.
  if (bytes.size() < offset + rowBytes * height) return bits;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // The leftmost pixel is the highest bit: x = 10 is bit 5 of the row's second byte.
      bits.set.push_back((bytes[offset + y * rowBytes + x / 8] >> (7 - x % 8)) & 1);
    }
  }
  bits.ok = true;
  return bits;
}

// Seven bits per byte, high group first, until a byte with a clear top bit: 82 2C gives 2 * 128 +
// 44 = 300.
bool readMultiByte(const std::vector<uint8_t>& bytes, size_t* position, uint32_t* value) {
  *value = 0;
  while (*position < bytes.size()) {
    const uint8_t byte = bytes[(*position)++];
    *value = (*value << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

std::vector<uint8_t> packedRows(const std::vector<std::string>& rows) {
  std::vector<uint8_t> bytes;
  for (const std::string& row : rows) {
    std::vector<uint8_t> packed((row.size() + 7) / 8, 0);
    for (size_t x = 0; x < row.size(); ++x) {
      if (row[x] == '#') packed[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
    bytes.insert(bytes.end(), packed.begin(), packed.end());
  }
  return bytes;
}

}  // namespace

std::vector<std::string> Bits::rows() const {
  std::vector<std::string> out;
  // Testing ok here keeps at() from indexing a set that was never filled.
  for (uint32_t y = 0; y < height && ok; ++y) {
    std::string row;
    for (uint32_t x = 0; x < width; ++x) row += at(x, y) ? '#' : '.';
    out.push_back(row);
  }
  return out;
}

Bits readOtb(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 6 || bytes[0] != 0x10 || bytes[5] != 0x01) return {};
  return readRows(bytes, 6, uint32_t(bytes[1] << 8 | bytes[2]), uint32_t(bytes[3] << 8 | bytes[4]));
}

Bits readWbmp(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 4 || bytes[0] != 0 || bytes[1] != 0) return {};
  size_t position = 2;
  uint32_t width = 0, height = 0;
  if (!readMultiByte(bytes, &position, &width) || !readMultiByte(bytes, &position, &height)) return {};
  return readRows(bytes, position, width, height);
}

std::vector<uint8_t> otbFile(const std::vector<std::string>& rows) {
  // The first row sets the width, so rows must not be empty and all need the same length.
  const uint32_t width = uint32_t(rows.front().size()), height = uint32_t(rows.size());
  std::vector<uint8_t> bytes = {0x10, uint8_t(width >> 8), uint8_t(width), uint8_t(height >> 8), uint8_t(height), 0x01};
  const std::vector<uint8_t> data = packedRows(rows);
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

std::vector<uint8_t> wbmpFile(const std::vector<std::string>& rows) {
  const uint32_t width = uint32_t(rows.front().size()), height = uint32_t(rows.size());
  std::vector<uint8_t> bytes = {0x00, 0x00};
  for (uint32_t value : {width, height}) {
    std::vector<uint8_t> groups;
    // Runs at least once, so that 0 still gets its one byte.
    do {
      groups.insert(groups.begin(), uint8_t(value & 0x7F));
      value >>= 7;
    } while (value != 0);
    for (size_t i = 0; i + 1 < groups.size(); ++i) groups[i] |= 0x80;
    bytes.insert(bytes.end(), groups.begin(), groups.end());
  }
  const std::vector<uint8_t> data = packedRows(rows);
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

}  // namespace cli_test
