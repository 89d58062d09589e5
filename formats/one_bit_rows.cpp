#include "formats/one_bit_rows.h"

#include <cstring>

#include "stream/vstream.h"

bool decodeOneBitRow(VStream& stream, uint32_t** cell, uint32_t width, const OneBitColours& colours) {
  uint32_t* out = *cell;
  uint8_t byte = 0;
  for (uint32_t x = 0; x < width; ++x, ++out) {
    if (x % 8 == 0) {
      byte = stream.readByte();
      if (stream.eof()) return false;
    }
    const bool set = (byte >> (7 - x % 8)) & 1;
    std::memcpy(out, set ? colours.set : colours.clear, 4);
  }
  *cell = out;
  return true;
}
