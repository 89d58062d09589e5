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

Image resample(ImageView source, Size scaled) { return resampleWindow(source, scaled, 0, 0, scaled); }

Image resampleWindow(ImageView source, Size scaled, uint64_t left, uint64_t top, Size window) {
  if (source.width > INT_MAX / 4 || source.height > INT_MAX || window.width > INT_MAX / 4 ||
      window.height > INT_MAX) {
    throw std::length_error("the picture is too large to resize");
  }
  Image out(window.width, window.height);
  if (out.rgba.empty()) return out;
  if (scaled.width == source.width && scaled.height == source.height) {
    // Nothing to resample: the window's rows as they are.
    for (uint32_t y = 0; y < window.height; ++y) {
      std::memcpy(out.pixel(0, y), source.pixel(uint32_t(left), uint32_t(top + y)), size_t(window.width) * 4);
    }
    return out;
  }
  // The window in the source, as fractions of its width and height.
  double s0 = double(left) / scaled.width, s1 = double(left + window.width) / scaled.width;
  double t0 = double(top) / scaled.height, t1 = double(top + window.height) / scaled.height;
  // A large reduction starts with blocks of whole pixels (box_reduction.h); the window's fractions
  // of the source then fall on the reduced picture, whose last blocks may hold fewer pixels.
  Image reduced;
  const Size block = scaled.width <= source.width && scaled.height <= source.height
                         ? boxBlock({source.width, source.height}, scaled)
                         : Size{1, 1};
  if (block.width > 1 || block.height > 1) {
    reduced = boxReduced(source, block);
    const double across = double(source.width) / (double(block.width) * reduced.width);
    const double down = double(source.height) / (double(block.height) * reduced.height);
    s0 *= across, s1 *= across, t0 *= down, t1 *= down;
    source = ImageView{reduced.rgba.data(), reduced.width, reduced.height};
  }
  const int alphaChannel = 3;
  const stbir_filter across = filterFor(scaled.width, source.width), down = filterFor(scaled.height, source.height);
  if (!stbir_resize_region(source.rgba, int(source.width), int(source.height), 0, out.rgba.data(), int(window.width),
                           int(window.height), 0, STBIR_TYPE_UINT8, 4, alphaChannel, 0, STBIR_EDGE_CLAMP,
                           STBIR_EDGE_CLAMP, across, down, STBIR_COLORSPACE_LINEAR,
                           nullptr, float(s0), float(t0), float(s1), float(t1))) {
    throw std::bad_alloc();  // its only failure once the sizes are valid: no working memory
  }
  return out;
}

}  // namespace picture
