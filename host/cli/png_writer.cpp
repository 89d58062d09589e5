#include "host/cli/png_writer.h"

#include <png.h>

#include "host/cli/exit_status.h"

namespace cli {
namespace {

bool isOpaque(const Picture& picture) {
  for (size_t i = 0; i < picture.pixelCount(); ++i) {
    if (picture.rgba[4 * i + 3] != 255) return false;
  }
  return true;
}

// Drops the alpha bytes of an opaque picture.
std::vector<uint8_t> rgbBytes(const Picture& picture) {
  std::vector<uint8_t> rgb(picture.pixelCount() * 3);
  for (size_t i = 0; i < picture.pixelCount(); ++i) {
    rgb[3 * i] = picture.rgba[4 * i];
    rgb[3 * i + 1] = picture.rgba[4 * i + 1];
    rgb[3 * i + 2] = picture.rgba[4 * i + 2];
  }
  return rgb;
}

}  // namespace

std::vector<uint8_t> encodePng(const Picture& picture, const std::string& name) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  const bool opaque = isOpaque(picture);
  image.format = opaque ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
  const std::vector<uint8_t> rgb = opaque ? rgbBytes(picture) : std::vector<uint8_t>();
  const void* pixels = opaque ? static_cast<const void*>(rgb.data()) : static_cast<const void*>(picture.rgba.data());

  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr)) {
    throw Failure(ExitStatus::internal, name + ": the PNG could not be made (" + image.message + ")");
  }
  std::vector<uint8_t> bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, nullptr)) {
    throw Failure(ExitStatus::internal, name + ": the PNG could not be made (" + image.message + ")");
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace cli
