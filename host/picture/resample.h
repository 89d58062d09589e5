// Changing a picture's size: the one place where it happens, in the sRGB values as they are
// (not in linear light, which thins dark strokes until a two-level step drops them), with
// stb_image_resize, weighted by alpha: the area each new pixel covers to shrink, Catmull-Rom to
// enlarge. Large reductions start with a cheaper averaging of blocks (box_reduction.h).
#pragma once

#include <cstdint>

#include "host/picture/box_reduction.h"
#include "host/picture/image.h"

namespace picture {

// A source as the resampling takes it: pixels that stand for a picture of `full` pixels, each
// averaging a block of them (1 x 1: the picture itself). A decoder that reduced the rows on their
// way in hands over such a source; the result is that of the whole picture, which is reduced by
// the same blocks here.
struct SourceView {
  ImageView pixels;
  Size full;
  Size block{1, 1};
};
inline SourceView wholeSource(ImageView pixels) { return {pixels, {pixels.width, pixels.height}, {1, 1}}; }

// The picture scaled to `scaled`.
Image resample(ImageView source, Size scaled);

// Of the picture scaled to `scaled`, only the window of `window` pixels whose top left corner is
// at (left, top) of the scaled picture: what a cropped canvas shows, made without the rest.
Image resampleWindow(ImageView source, Size scaled, uint64_t left, uint64_t top, Size window);

// The same of a source that may stand for a larger picture.
Image resampleSource(const SourceView& source, Size scaled);
Image resampleSourceWindow(const SourceView& source, Size scaled, uint64_t left, uint64_t top, Size window);

}  // namespace picture
