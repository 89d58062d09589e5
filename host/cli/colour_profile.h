// Pictures whose colours an embedded ICC profile describes (PNG iCCP, JPEG APP2), brought to
// sRGB with lcms2, as browsers show them. A profile lcms2 cannot use leaves the pixels as they
// are, as if they were sRGB already.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cli {

// RGBA pixels described by an RGB or a gray profile (a gray picture's RGBA has equal colour
// bytes), converted in place; alpha is kept. Answers whether the profile was used.
bool rgbaToSrgb(const std::vector<uint8_t>& profile, uint8_t* rgba, size_t pixels);

// RGBA pixels of a power curve (sample = light ^ gamma) and the chromaticities of white and the
// red, green and blue primaries (x, y of each, in that order), as a PNG's gAMA and cHRM give them,
// converted in place to sRGB; alpha is kept. Answers whether lcms2 could make the transform.
bool chromaticitiesToSrgb(double gamma, const double (&chromaticities)[8], uint8_t* rgba, size_t pixels);

// CMYK pixels (4 bytes each; inverted: 255 is no ink, as Adobe's programs store them) made
// opaque RGBA in place. With a CMYK profile through lcms2; without one, or one it cannot use, by
// the plain formula R = (1 - C)(1 - K) and likewise for green and blue, rounded down as browsers
// do.
void cmykToRgba(const std::vector<uint8_t>& profile, bool inverted, uint8_t* pixels, size_t count);

}  // namespace cli
