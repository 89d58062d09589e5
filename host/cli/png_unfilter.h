// Undoing a PNG row's filter: each row of the image data starts with a filter byte (0 None, 1 Sub,
// 2 Up, 3 Average, 4 Paeth) that says how its bytes were predicted from the pixel to the left and
// the row above. Two forms: on the stored samples in place (any pixel size), and, for 3 and 4
// samples a pixel, straight into the RGBA row the reader hands on, with the row above in RGBA too
// (the alpha of RGB filled in), in SSE2 where the build has it: the filters of a photo form one
// chain of dependencies along the row, which a vector of one pixel runs in a few cycles a pixel.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cli {

// Undoes `filter` on `row` (length bytes) in place; previous: the row above as unfiltered, or
// zeros for the first row. pixelBytes: 1 to 8. False for a filter byte above 4.
bool unfilterSamples(uint8_t filter, uint8_t* row, const uint8_t* previous, size_t length, unsigned pixelBytes);

// Undoes `filter` on a row of width pixels of `channels` (3 or 4) samples, written as RGBA
// (alpha 255 for 3). previousRgba: the row above as this gave it, or zeros for the first row.
// The row is read 4 bytes a pixel: it must have one readable byte after its end. False for a
// filter byte above 4.
bool unfilterToRgba(uint8_t filter, const uint8_t* row, const uint8_t* previousRgba, uint8_t* rgba, uint32_t width,
                    unsigned channels);
// The same without vectors (the form of builds without SSE2; tested against the other).
bool unfilterToRgbaScalar(uint8_t filter, const uint8_t* row, const uint8_t* previousRgba, uint8_t* rgba,
                          uint32_t width, unsigned channels);

}  // namespace cli
