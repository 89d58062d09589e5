// The bits of OTB and WBMP files as the tests read them, straight from the bytes, and tiny files
// made byte by byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli_test {

struct Bits {
  uint32_t width = 0, height = 0;
  std::vector<bool> set;  // row by row: the bit as stored in the file
  bool ok = false;        // the bytes had the expected header and enough rows
  bool at(uint32_t x, uint32_t y) const { return set[size_t(y) * width + x]; }
  // Rows of '#' (bit set) and '.' (clear), for readable failure messages.
  std::vector<std::string> rows() const;
};

// An OTB file as the filter writes it: 10, width and height in 16 bits big-endian, 01, rows of
// whole bytes.
Bits readOtb(const std::vector<uint8_t>& bytes);
// A WBMP type 0 file: 00 00, width and height as multi-byte integers, rows of whole bytes.
Bits readWbmp(const std::vector<uint8_t>& bytes);

// Files from rows of '#' (set) and '.' (clear).
std::vector<uint8_t> otbFile(const std::vector<std::string>& rows);
std::vector<uint8_t> wbmpFile(const std::vector<std::string>& rows);

}  // namespace cli_test
