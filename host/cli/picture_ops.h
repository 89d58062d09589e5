// Whole-picture looks and changes the command itself needs: the two colours of a one-bit format
// swapped, and what the PNG writer asks of a picture. The preparation for a handset is in
// host/picture.
#pragma once

#include <cstdint>

#include "host/cli/picture.h"

namespace cli {

// Swaps the two colours of a picture loaded from a one-bit format (ink and paper).
void swapColours(Picture& picture, Rgba ink, Rgba paper);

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
