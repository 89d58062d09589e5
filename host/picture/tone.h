// The tone step for photos and --normalize: a stretch of the gray levels so the darkest and the
// lightest few pixels of the picture reach black and white. At handset size a photo has two
// colours to show its shapes with; a dull one whose levels stay in the middle dithers to an even
// pattern without them.
#pragma once

#include <array>
#include <cstdint>

#include "host/picture/image.h"
#include "host/picture/survey.h"

namespace picture {

// A level for each level.
using ToneMap = std::array<uint8_t, 256>;

ToneMap identityTone();

// The darkest `clip` of the pixels become black, the lightest `clip` white, and the levels
// between are spread evenly over the whole range. A histogram of one level, or none, is left
// as it is.
ToneMap stretchedTone(const Histogram& histogram, double clip);

// The histogram of the levels after the map.
Histogram mappedHistogram(const Histogram& histogram, const ToneMap& map);

void applyTone(GrayImage& image, const ToneMap& map);

}  // namespace picture
