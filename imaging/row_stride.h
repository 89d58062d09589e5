// Bytes from the start of one pixel row to the next: (width x bits + 7) / 8, or, when rows are
// aligned, that rounded up to a multiple of 4. Computed in 64 bits so that no frame size wraps.
#pragma once

#include <cstdint>

constexpr uint64_t rowStride(uint64_t width, uint32_t bitCount, bool aligned) {
  return aligned ? (width * bitCount + 31) / 32 * 4 : (width * bitCount + 7) / 8;
}
