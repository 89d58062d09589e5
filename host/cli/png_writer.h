// PNG output through libpng's simplified writing interface, into memory: the caller puts the bytes
// in place (a temporary file renamed on success, or standard output).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/cli/picture.h"

namespace cli {

// An RGBA PNG; a picture without any transparent pixel is written without an alpha channel.
// Throws Failure (internal) when libpng refuses.
std::vector<uint8_t> encodePng(const Picture& picture, const std::string& name);

}  // namespace cli
