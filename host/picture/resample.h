// Changing a picture's size: the one place where it happens, in the sRGB values as they are
// (not in linear light, which thins dark strokes until a two-level step drops them), with
// stb_image_resize, weighted by alpha: the area each new pixel covers to shrink, Catmull-Rom to
// enlarge. Large reductions start with a cheaper averaging of blocks (box_reduction.h).
#pragma once

#include <cstdint>

#include "host/picture/image.h"

namespace picture {

// The picture scaled to `scaled`.
Image resample(ImageView source, Size scaled);

// Of the picture scaled to `scaled`, only the window of `window` pixels whose top left corner is
// at (left, top) of the scaled picture: what a cropped canvas shows, made without the rest.
Image resampleWindow(ImageView source, Size scaled, uint64_t left, uint64_t top, Size window);

}  // namespace picture
