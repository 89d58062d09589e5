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

// Each pixel becomes a factor x factor block: for looking at a 72 x 14 logo.
Picture enlargeNearest(const Picture& picture, uint32_t factor);

}  // namespace cli
