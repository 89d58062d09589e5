// The colour behind a picture: what transparent parts show, and what a canvas is filled with.
#pragma once

#include <optional>
#include <string>

#include "host/picture/image.h"

namespace picture {

// "white", "black", "#rrggbb" or "#rgb" (either case); nothing for anything else.
std::optional<Rgb> parseColour(const std::string& text);

// One channel of a pixel over the background: exact for opaque (255) and transparent (0) pixels.
constexpr uint8_t over(uint8_t value, uint8_t alpha, uint8_t background) {
  return uint8_t((value * alpha + background * (255 - alpha) + 127) / 255);
}

// Puts every pixel over the background; all end opaque.
void composite(Image& image, Rgb background);

}  // namespace picture
