// Decoding of one-bit pixel rows into a host's 32-bit buffer, shared by both formats: every row
// starts on a byte boundary, pixel x is bit 7 - (x mod 8) of byte x / 8, and the unused low bits
// of a row's last byte are not read.
#pragma once

#include <cstdint>

#include "imaging/vector_form.h"

class VStream;

// The colour bytes (red, green, blue, alpha) written for a set and for a clear bit.
struct OneBitColours {
  uint8_t set[4];
  uint8_t clear[4];
};

// The eight pixels (32 bytes) that each value of a row byte expands to, made once per format;
// 16-byte aligned for the SSE2 form's loads.
class OneBitExpansion {
 public:
  constexpr explicit OneBitExpansion(const OneBitColours& colours) : pixels_() {
    for (uint32_t byte = 0; byte < 256; ++byte) {
      for (uint32_t bit = 0; bit < 8; ++bit) {
        const bool set = (byte >> (7 - bit)) & 1;
        for (uint32_t k = 0; k < 4; ++k) pixels_[byte][4 * bit + k] = set ? colours.set[k] : colours.clear[k];
      }
    }
  }
  const uint8_t* of(uint8_t byte) const { return pixels_[byte]; }

 private:
  alignas(16) uint8_t pixels_[256][32];
};

// Decodes one row of width pixels at *cell, reading one byte per eight pixels, and moves *cell
// past the row. False when the data ended inside the row. The form copies each byte's pixels in
// 4-byte moves (scalar) or two vectors (SSE2; a 32-bit build without SSE2 makes eight moves a
// byte); both write the same.
bool decodeOneBitRow(VStream& stream, uint32_t** cell, uint32_t width, const OneBitExpansion& expansion,
                     VectorForm form);
