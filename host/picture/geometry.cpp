#include "host/picture/geometry.h"

#include <algorithm>
#include <cmath>

namespace picture {
namespace {

uint32_t scaledSide(uint32_t side, double scale, uint32_t least, uint32_t most) {
  const double value = std::floor(side * scale + 0.5);
  return uint32_t(std::max(double(least), std::min(value, double(most))));
}

}  // namespace

Size fittedSize(Size picture, Size box) {
  if (picture.width <= box.width && picture.height <= box.height) return picture;
  const double scale = std::min(double(box.width) / picture.width, double(box.height) / picture.height);
  return {scaledSide(picture.width, scale, 1, box.width), scaledSide(picture.height, scale, 1, box.height)};
}

Placement canvasPlacement(Size picture, Size canvas, bool crop) {
  const double across = double(canvas.width) / picture.width;
  const double down = double(canvas.height) / picture.height;
  Placement placement;
  if (crop) {
    // At least the canvas in each direction, so no background shows; the largest side a covering
    // scale can need is bounded by the canvas times the picture's proportions.
    const double scale = std::max(across, down);
    placement.scaled = {scaledSide(picture.width, scale, canvas.width, UINT32_MAX),
                        scaledSide(picture.height, scale, canvas.height, UINT32_MAX)};
  } else {
    const double scale = std::min(across, down);
    placement.scaled = {scaledSide(picture.width, scale, 1, canvas.width),
                        scaledSide(picture.height, scale, 1, canvas.height)};
  }
  placement.left = (int64_t(canvas.width) - placement.scaled.width) / 2;
  placement.top = (int64_t(canvas.height) - placement.scaled.height) / 2;
  return placement;
}

}  // namespace picture
