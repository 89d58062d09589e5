// Scaling a picture down to a handset size with stb_image_resize (gamma-correct, alpha-weighted).
#pragma once

#include <cstdint>

#include "host/cli/picture.h"

namespace cli {

struct Size {
  uint32_t width;
  uint32_t height;
};

// The largest size with the picture's proportions that fits within box, never larger than the
// picture itself and never below 1 x 1.
Size fittedSize(Size picture, Size box);

// Scales the picture down to fittedSize, in place; leaves it as it is when it already fits.
// Throws Failure (internal) when the resampler refuses.
void fitWithin(Picture& picture, Size box);

}  // namespace cli
