// The reductions to black and white done before the filter sees the picture; each leaves every
// level 0 or 255. The filter's own error diffusion is not here: the filter does it on save.
#pragma once

#include <cstdint>

#include "host/picture/image.h"

namespace picture {

// Levels below `level` become black, the others white.
void threshold(GrayImage& image, uint8_t level);

// Atkinson's error diffusion: six neighbours (two to the right, three below, one two rows below)
// each get `sixteenths` / 16 of a pixel's error, the rest is dropped. At kAtkinsonShare (an
// eighth each, three quarters passed on) it is Atkinson's own: mid-tones lighter and sparser
// than under Floyd-Steinberg, flat light and dark areas clean, edges sharp. At half of it (three
// eighths passed on) the picture is mostly its shapes, with mid-tones as scattered dots.
constexpr int kAtkinsonShare = 2;
void ditherAtkinson(GrayImage& image, int sixteenths);

// Ordered dithering against the 8 x 8 Bayer matrix: a fixed, regular pattern per level, so each
// pixel depends only on its own level and position.
void ditherOrdered(GrayImage& image);

}  // namespace picture
