/*
 * Walks the upright picture in row order and, for each position, works out which stored pixel
 * belongs there and copies its four bytes. The output must not overlap the stored pixels, which
 * are read in another order than they are written.
 */
#include "host/picture/orientation.h"

#include <cstring>

namespace picture {

bool exchangesSides(int orientation) { return orientation >= 5 && orientation <= 8; }

Size uprightSize(Size stored, int orientation) {
  return exchangesSides(orientation) ? Size{stored.height, stored.width} : stored;
}

void turnUpright(ImageView stored, int orientation, uint8_t* upright) {
  const Size size = uprightSize({stored.width, stored.height}, orientation);
  const uint32_t lastX = stored.width - 1, lastY = stored.height - 1;
  for (uint32_t y = 0; y < size.height; ++y) {
    for (uint32_t x = 0; x < size.width; ++x) {
      uint32_t sx = x, sy = y;  // the stored pixel that shows at (x, y)
      // For 6, a stored 3 x 2 picture becomes 2 x 3, and (0, 0) reads stored (0, 1), the bottom
      // left corner.
      switch (orientation) {
        case 2: sx = lastX - x; break;
        case 3: sx = lastX - x, sy = lastY - y; break;
        case 4: sy = lastY - y; break;
        case 5: sx = y, sy = x; break;
        case 6: sx = y, sy = lastY - x; break;
        case 7: sx = lastX - y, sy = lastY - x; break;
        case 8: sx = lastX - y, sy = x; break;
        default: break;
      }
      std::memcpy(upright + (size_t(y) * size.width + x) * 4, stored.pixel(sx, sy), 4);
    }
  }
}

}  // namespace picture
