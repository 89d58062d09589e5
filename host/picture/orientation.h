// A picture turned upright from the way a camera stored it, as its EXIF orientation (1 to 8)
// says: 1 as stored, 2 mirrored, 3 turned half round, 4 flipped, 5 transposed, 6 turned a quarter
// clockwise, 7 transversed, 8 turned a quarter anticlockwise. Any other value is taken as 1.
#pragma once

#include <cstdint>

#include "host/picture/image.h"

namespace picture {

// Whether turning upright exchanges the picture's width and height (5 to 8).
bool exchangesSides(int orientation);

// The size of the upright picture: the stored one, or its sides exchanged for 5 to 8.
Size uprightSize(Size stored, int orientation);

// Writes the upright picture's RGBA pixels to `upright` (uprightSize of them).
void turnUpright(ImageView stored, int orientation, uint8_t* upright);

}  // namespace picture
