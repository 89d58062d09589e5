#include "host/picture/resample.h"

#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>

// stb_image_resize's functions are compiled here, local to this file, so the steps need no
// library beyond the header (a WebAssembly build has no Debian archive to link).
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

#include "host/picture/box_reduction.h"

namespace picture {
namespace {

// Shrinking averages the area each new pixel covers (a box, with one-pixel ramps at fractional
// edges): a stroke keeps the share of ink it had, which a sharper, wider filter blurs into its
// neighbours, and an enlarged drawing comes back to its own pixels. Enlarging interpolates with
// Catmull-Rom, whose smooth contours a threshold turns into clean edges.
stbir_filter filterFor(uint32_t scaled, uint32_t source) {
  return scaled < source ? STBIR_FILTER_BOX : STBIR_FILTER_CATMULLROM;
}

}  // namespace

Image resample(ImageView source, Size scaled) {
  return resampleSourceWindow(wholeSource(source), scaled, 0, 0, scaled);
}

Image resampleWindow(ImageView source, Size scaled, uint64_t left, uint64_t top, Size window) {
  return resampleSourceWindow(wholeSource(source), scaled, left, top, window);
}

Image resampleSource(const SourceView& source, Size scaled) {
  return resampleSourceWindow(source, scaled, 0, 0, scaled);
}

Image resampleSourceWindow(const SourceView& source, Size scaled, uint64_t left, uint64_t top, Size window) {
  const ImageView given = source.pixels;
  if (given.width > INT_MAX / 4 || given.height > INT_MAX || window.width > INT_MAX / 4 || window.height > INT_MAX) {
    throw std::length_error("the picture is too large to resize");
  }
  Image out(window.width, window.height);
  if (out.rgba.empty()) return out;
  if (!reducesBy(source.block) && scaled.width == given.width && scaled.height == given.height) {
    // Nothing to resample: the window's rows as they are.
    for (uint32_t y = 0; y < window.height; ++y) {
      std::memcpy(out.pixel(0, y), given.pixel(uint32_t(left), uint32_t(top + y)), size_t(window.width) * 4);
    }
    return out;
  }
  // A large reduction starts with blocks of whole pixels; what they leave is less than four times
  // the scaled size, so a source reduced on its way in needs no more of them.
  Image reduced;
  ImageView pixels = given;
  Size block = source.block;
  const Size more = boxBlock({given.width, given.height}, scaled);
  if (reducesBy(more)) {
    reduced = boxReduced(given, more);
    pixels = reduced.view();
    block = {block.width * more.width, block.height * more.height};
  }
  // The window as fractions of the pixels' width and height: the scaled picture spans the part of
  // them that the full picture covers (less than all when the last blocks are partial).
  const double across = coverOf(source.full.width, block.width, pixels.width);
  const double down = coverOf(source.full.height, block.height, pixels.height);
  const double s0 = double(left) / scaled.width * across, s1 = double(left + window.width) / scaled.width * across;
  const double t0 = double(top) / scaled.height * down, t1 = double(top + window.height) / scaled.height * down;
  const int alphaChannel = 3;
  const stbir_filter acrossFilter = filterFor(scaled.width, pixels.width);
  const stbir_filter downFilter = filterFor(scaled.height, pixels.height);
  if (!stbir_resize_region(pixels.rgba, int(pixels.width), int(pixels.height), 0, out.rgba.data(), int(window.width),
                           int(window.height), 0, STBIR_TYPE_UINT8, 4, alphaChannel, 0, STBIR_EDGE_CLAMP,
                           STBIR_EDGE_CLAMP, acrossFilter, downFilter, STBIR_COLORSPACE_LINEAR, nullptr, float(s0),
                           float(t0), float(s1), float(t1))) {
    throw std::bad_alloc();  // its only failure once the sizes are valid: no working memory
  }
  return out;
}

}  // namespace picture
