// Reduction of a 4-bit or 8-bit palette image to two colours (white at 0, black at 1) or, from
// 8-bit images, to the sixteen colours it uses most faithfully, as one 8-bit index per pixel and
// a new palette. The source pixels and palette are only read.
#pragma once

#include <cstdint>

enum class IndexedReduction {
  reduced,   // the indices and the new colours were written
  declined,  // a combination this reduction does not make, or no memory for the error rows
  failed,    // the tree quantizer could not allocate a node block
};

// indexBits 1 makes two colours (threshold or dithering), 4 makes sixteen (8-bit sources only);
// everything else is declined before anything is written. Entries of resultPalette past the new
// colours are left as they were.
IndexedReduction reduceIndexed(const uint8_t* pixels, int32_t width, int32_t height, const uint8_t (*sourcePalette)[4],
                               uint32_t bitCount, uint32_t indexBits, uint8_t sourceAlignRows, uint8_t grayscale,
                               uint8_t dither, uint8_t swapRedBlue, uint8_t* indexBuffer, uint8_t (*resultPalette)[4],
                               uint8_t indexAlignRows);
