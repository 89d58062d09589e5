/*
 * Computes a size that keeps the proportions within a box, then resamples the RGBA pixels to it.
 */
#include "host/cli/resize.h"

#include <stb_image_resize.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "host/cli/exit_status.h"

namespace cli {

Size fittedSize(Size picture, Size box) {
  if (picture.width <= box.width && picture.height <= box.height) return picture;
  // The tighter side decides: 200 x 100 in a 96 x 64 box gives min(0.48, 0.64), hence 96 x 48.
  const double scale = std::min(double(box.width) / picture.width, double(box.height) / picture.height);
  const auto scaled = [scale](uint32_t side, uint32_t limit) {
    // Rounds to the nearest pixel, then clamps: 1000 x 2 in that box would round to a height of 0
    // and becomes 1.
    const double value = std::floor(side * scale + 0.5);
    return uint32_t(std::max(1.0, std::min(value, double(limit))));
  };
  return {scaled(picture.width, box.width), scaled(picture.height, box.height)};
}

void fitWithin(Picture& picture, Size box) {
  const Size size = fittedSize({picture.width, picture.height}, box);
  if (size.width == picture.width && size.height == picture.height) return;
  // The resampler takes its dimensions as int.
  if (picture.width > INT_MAX || picture.height > INT_MAX) {
    throw Failure(ExitStatus::unsupported, "the picture is too large to resize");
  }
  Picture out(size.width, size.height);
  const int alphaChannel = 3;
  if (!stbir_resize_uint8_srgb(picture.rgba.data(), int(picture.width), int(picture.height), 0, out.rgba.data(),
                               int(out.width), int(out.height), 0, 4, alphaChannel, 0)) {
    throw Failure(ExitStatus::internal, "the picture could not be resized");
  }
  picture = std::move(out);
}

}  // namespace cli
