// Decoding of one-bit pixel rows into a host's 32-bit buffer, shared by both formats: every row
// starts on a byte boundary, pixel x is bit 7 - (x mod 8) of byte x / 8, and the unused low bits
// of a row's last byte are not read.
#pragma once

#include <cstdint>

class VStream;

// The colour bytes (red, green, blue, alpha) written for a set and for a clear bit.
struct OneBitColours {
  uint8_t set[4];
  uint8_t clear[4];
};

// Decodes one row of width pixels at *cell, reading one byte per eight pixels, and moves *cell
// past the row. False when the data ended inside the row.
bool decodeOneBitRow(VStream& stream, uint32_t** cell, uint32_t width, const OneBitColours& colours);
