#include "host/cli/picture_reader.h"

#include <cstring>

#include "host/cli/exit_status.h"

namespace cli {
namespace {

bool startsWith(const std::vector<uint8_t>& bytes, const char* signature, size_t length) {
  return bytes.size() >= length && std::memcmp(bytes.data(), signature, length) == 0;
}

Picture decodeByKind(const std::vector<uint8_t>& bytes, const std::string& name) {
  switch (sniffPicture(bytes)) {
    case PictureKind::png: return decodePng(bytes, name);
    case PictureKind::jpeg: return decodeJpeg(bytes, name);
    case PictureKind::gif: return decodeGif(bytes, name);
    case PictureKind::unknown: break;
  }
  throw Failure(ExitStatus::unsupported,
                name + ": not a PNG, JPEG or GIF picture (name an OTB or WBMP input with --from)");
}

}  // namespace

PictureKind sniffPicture(const std::vector<uint8_t>& bytes) {
  if (startsWith(bytes, "\x89PNG\r\n\x1a\n", 8)) return PictureKind::png;
  if (startsWith(bytes, "\xFF\xD8\xFF", 3)) return PictureKind::jpeg;
  if (startsWith(bytes, "GIF87a", 6) || startsWith(bytes, "GIF89a", 6)) return PictureKind::gif;
  return PictureKind::unknown;
}

Picture readPicture(const std::vector<uint8_t>& bytes, const std::string& name) {
  Picture picture = decodeByKind(bytes, name);
  // A GIF may declare an empty screen and image; neither handset format can hold that.
  if (picture.width == 0 || picture.height == 0)
    throw Failure(ExitStatus::notWellFormed, name + ": the picture has no pixels");
  return picture;
}

}  // namespace cli
