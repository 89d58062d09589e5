// PNG through libpng's simplified reading interface, which converts every colour type and bit
// depth to 8-bit RGBA.
#include <png.h>

#include "host/cli/exit_status.h"
#include "host/cli/picture_reader.h"

namespace cli {
namespace {

Failure malformed(const std::string& name, const png_image& image) {
  return Failure(ExitStatus::notWellFormed, name + ": not a well-formed PNG file (" + image.message + ")");
}

}  // namespace

Picture decodePng(const std::vector<uint8_t>& bytes, const std::string& name) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    const Failure failure = malformed(name, image);
    png_image_free(&image);
    throw failure;
  }
  image.format = PNG_FORMAT_RGBA;
  Picture picture;
  try {
    picture = Picture(image.width, image.height);
  } catch (...) {
    png_image_free(&image);
    throw;
  }
  if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
    const Failure failure = malformed(name, image);
    png_image_free(&image);
    throw failure;
  }
  return picture;
}

}  // namespace cli
