// The gray level of a colour: BT.601 weights scaled to a sum of 256, a value from 0 to 255.
#pragma once

#include <cstdint>

constexpr uint8_t luma(uint32_t byte0, uint32_t byte1, uint32_t byte2) {
  return uint8_t((77 * byte0 + 150 * byte1 + 29 * byte2) >> 8);
}

inline uint8_t luma(const uint8_t* entry) { return luma(entry[0], entry[1], entry[2]); }
