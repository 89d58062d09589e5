// Reading the pictures people start from: PNG, JPEG and GIF, told apart by their first bytes and
// decoded from memory (a file's bytes or standard input) into RGBA.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/cli/picture.h"

namespace cli {

enum class PictureKind { png, jpeg, gif, unknown };

PictureKind sniffPicture(const std::vector<uint8_t>& bytes);

// Decodes the bytes as the picture kind their signature names. name is for messages. Throws
// Failure: unsupported when the bytes are no picture kind lorq reads, notWellFormed when the
// decoder refuses them.
Picture readPicture(const std::vector<uint8_t>& bytes, const std::string& name);

// The decoders behind readPicture, one per library.
Picture decodePng(const std::vector<uint8_t>& bytes, const std::string& name);
Picture decodeJpeg(const std::vector<uint8_t>& bytes, const std::string& name);
Picture decodeGif(const std::vector<uint8_t>& bytes, const std::string& name);

}  // namespace cli
