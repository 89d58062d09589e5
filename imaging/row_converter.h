// Repacks one row of a pixel array from one depth to another into a caller-owned row buffer, and
// can turn the result gray on the way. The caller fills a RowConverter for the whole job and asks
// for the rows one at a time; every call overwrites the same outputRow.
//
// Layouts (source and output alike): 1 bit, 8 pixels per byte, first pixel in bit 7; 4 bits, two
// per byte, high nibble first; 8 bits, one index (or gray level) per byte; 16 bits, a little-endian
// word, 5-5-5 (byte 0 in bits 0-4, byte 1 in 5-9, byte 2 in 10-14) or 5-6-5 (0-4, 5-10, 11-15);
// 24 and 32 bits, colour bytes 0, 1, 2 (and alpha); 48 and 64 bits, little-endian 16-bit channels.
//
// Choices where the conversion rules are silent:
// - A 1-bit target reads one byte per pixel from sources of 8 bits or more. From 2- and 4-bit
//   sources it reads each packed pixel value instead (the row holds fewer than width bytes) and
//   packs those values by the same rule; from any other depth below 8 it writes nothing.
// - 5-6-5 output with grayOutput: the gray step reads each word as 5-6-5 and writes the gray level
//   back as 5-6-5 (the 5-5-5 reading would mix the fields of another layout).
// - Row numbers below 0 are answered like rows past the end: none.
// - A source of 4 or 8 bits without a palette is not converted to colour targets, and the 8-bit
//   target's palette mapping is skipped without a palette: nothing is read through a missing table.
#pragma once

#include <cstdint>

#include "imaging/vector_form.h"

struct RowConverter {
  uint8_t mapThroughPalette;           // with grayOutput, 8-bit output values become byte 0 of their entry
  uint8_t* outputRow;                  // targetRowBytes bytes, owned by the caller
  const uint8_t (*paletteEntries)[4];  // the palette of 1-, 4- and 8-bit sources; may be none for 1-bit
  const uint8_t* sourceRows;           // first byte of source row 0
  int32_t width;                       // pixels per row
  int32_t rowCount;
  int32_t sourceBits;
  int32_t targetBits;
  int32_t sourceRowBytes;  // distance from one source row to the next
  int32_t targetRowBytes;  // size of outputRow
  uint8_t reversedBytes;   // 24-, 32- and 64-bit sources hold colour bytes 0 and 2 exchanged
  uint8_t grayOutput;      // turn the output gray
  uint8_t rgb565;          // 16-bit output is 5-6-5 instead of 5-5-5
};

// Converts row `row` into job.outputRow and answers it, or none when the row is not in
// 0 .. rowCount - 1. A pair of depths that is not handled leaves outputRow as it was (still
// turned gray for targets of 8 to 64 bits when grayOutput is set). The 8-to-1 packing has a
// scalar and an SSE2 form, which give the same bytes.
uint8_t* convertRow(const RowConverter& job, int32_t row, VectorForm form = processorVectorForm());
