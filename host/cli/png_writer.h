// PNG output through libpng, into memory: the caller puts the bytes in place (a temporary file
// renamed on success, or standard output).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/cli/picture.h"

namespace cli {

// The picture as a PNG, each pixel a factor x factor block (factor 1: as it is). The PNG decodes
// to exactly the picture's RGBA pixels: a picture of at most two colours is written with one bit
// per pixel (gray for black and white, else a palette with transparency where needed), any other
// as RGB, or RGBA when some pixel is not opaque. Throws Failure (internal) when libpng refuses,
// std::bad_alloc when memory runs out.
std::vector<uint8_t> encodePng(const Picture& picture, uint32_t factor, const std::string& name);

}  // namespace cli
