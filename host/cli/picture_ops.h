// Whole-picture steps of a conversion: what the filter should see, and how the picture is flipped
// and enlarged for a look at it.
#pragma once

#include <cstdint>

#include "host/cli/picture.h"

namespace cli {

// Puts every pixel over opaque white: the handset formats have no transparency.
void compositeOverWhite(Picture& picture);

// Swaps the two colours of a picture loaded from a one-bit format (ink and paper).
void swapColours(Picture& picture, Rgba ink, Rgba paper);

// The photographic negative: every colour byte becomes 255 minus itself; alpha is kept.
void negate(Picture& picture);

// Whether the picture holds more than two colours. Colours closer than a few levels in every byte
// count as one, so the stray near-black pixels of a drawn logo do not make it look like a photo.
bool hasMoreThanTwoColours(const Picture& picture);

// Whether every pixel is opaque (alpha 255).
bool isOpaque(const Picture& picture);

// The colours of a picture that holds at most two, exact to the byte: count is 1 or 2 (the
// colours in the order they first appear), 0 for a picture without pixels, 3 for one with more.
struct FewColours {
  int count = 0;
  Rgba colours[2] = {};
};
FewColours exactColours(const Picture& picture);

}  // namespace cli
