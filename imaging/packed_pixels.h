// Pixel x of a row of 1-, 2- or 4-bit pixels, packed several to a byte with the first pixel in the
// most significant bits.
#pragma once

#include <cstddef>
#include <cstdint>

inline uint8_t bitAt(const uint8_t* row, size_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
inline uint8_t crumbAt(const uint8_t* row, size_t x) { return (row[x >> 2] >> (6 - 2 * (x & 3))) & 3; }
inline uint8_t nibbleAt(const uint8_t* row, size_t x) { return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F; }
