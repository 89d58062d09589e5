// Where a picture goes at a handset size: fitted inside a box (never enlarged), or placed on a
// canvas of exactly the box's size, fitted inside it or, when cropped, covering it.
#pragma once

#include <cstdint>

#include "host/picture/image.h"

namespace picture {

// The largest size with the picture's proportions that fits within box, never larger than the
// picture itself and never below 1 x 1.
Size fittedSize(Size picture, Size box);

// The picture scaled to `scaled` and put on the canvas with its top left corner at (left, top);
// both are negative when the scaled picture is larger than the canvas and its overflow is cut.
struct Placement {
  Size scaled;
  int64_t left = 0;
  int64_t top = 0;
};

// Inside (crop false): the largest size with the picture's proportions within the canvas, larger
// or smaller than the picture, centred. Covering (crop true): the smallest that covers the
// canvas, centred, so the same amount is cut from both sides.
Placement canvasPlacement(Size picture, Size canvas, bool crop);

}  // namespace picture
