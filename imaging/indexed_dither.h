// Floyd-Steinberg error diffusion of a 4-bit or 8-bit palette image onto a small target palette,
// one 8-bit index per pixel. Rows run left to right only; the first and last pixel of a row pass
// no error on, and working values are never clamped.
#pragma once

#include <cstdint>

// One cell of the error rows: a working value or a carried error of one colour byte.
using DitherErrorCell = int64_t;

struct DitherTarget {
  uint8_t* indexBuffer;     // first byte of the first index row
  uint8_t entries[256][4];  // target colours: bytes 0, 1 and 2 are used
  int32_t entryCount;       // entries 0 .. entryCount - 1 are candidates (at least 1)
  uint8_t alignRows;        // index rows are padded to a multiple of 4 bytes

  // Maps a source image of one byte per pixel. False, with no index written, when the error
  // rows cannot be allocated.
  bool ditherFrom8(const uint8_t* pixels, int32_t width, int32_t height, const uint8_t (*palette)[4],
                   uint8_t sourceAlignRows);
  // The same for two pixels per byte, the even column in the high four bits.
  bool ditherFrom4(const uint8_t* pixels, int32_t width, int32_t height, const uint8_t (*palette)[4],
                   uint8_t sourceAlignRows);

  // The candidate nearest to (c0, c1, c2) by squared distance; the lowest index wins a tie.
  int32_t nearestEntry(int64_t c0, int64_t c1, int64_t c2) const;
};
