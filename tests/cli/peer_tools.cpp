/*
 * Decodes a raw PBM into one entry per pixel. The header parser moves a shared position past each
 * number, and the rows are unpacked from there. The result's ok stays false unless the header
 * parses and all rows are present.
 */
#include "peer_tools.h"

#include <cstring>

namespace cli_test {
namespace {

// Skips white space and '#' comments of a netpbm header; answers the next number.
bool headerNumber(const std::vector<uint8_t>& bytes, size_t* at, uint32_t* value) {
  while (*at < bytes.size()) {
    if (bytes[*at] == '#') {
      while (*at < bytes.size() && bytes[*at] != '\n') ++*at;
    } else if (std::strchr(" \t\r\n", bytes[*at]) != nullptr) {
      ++*at;
    } else {
      break;
    }
  }
  // A missing number fails without touching the value.
  if (*at >= bytes.size() || bytes[*at] < '0' || bytes[*at] > '9') return false;
  *value = 0;
  while (*at < bytes.size() && bytes[*at] >= '0' && bytes[*at] <= '9') *value = *value * 10 + (bytes[(*at)++] - '0');
  return true;
}

}  // namespace

Bits readPbm(const std::vector<uint8_t>& bytes) {
  Bits bits;
  size_t at = 2;
  if (bytes.size() < 3 || bytes[0] != 'P' || bytes[1] != '4' || !headerNumber(bytes, &at, &bits.width) ||
      !headerNumber(bytes, &at, &bits.height)) {
    return bits;
  }
  ++at;  // the one white space byte before the rows
  // Rows are padded to whole bytes: 100 pixels take 13 bytes, and the last 4 bits are skipped.
  const size_t rowBytes = (size_t(bits.width) + 7) / 8;
  if (bytes.size() < at + rowBytes * bits.height) return bits;
  for (uint32_t y = 0; y < bits.height; ++y) {
    for (uint32_t x = 0; x < bits.width; ++x) bits.set.push_back((bytes[at + y * rowBytes + x / 8] >> (7 - x % 8)) & 1);
  }
  bits.ok = true;
  return bits;
}

}  // namespace cli_test
