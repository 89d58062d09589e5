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

// The stored form, from the header chunk that png_image_begin_read has checked: its bit depth at
// byte 24 and colour type at byte 25.
std::string storedForm(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 26) return "";
  const std::string bits = std::to_string(bytes[24]) + "-bit ";
  switch (bytes[25]) {
    case 0: return bits + "gray";
    case 2: return bits + "RGB";
    case 3: return bits + "palette";
    case 4: return bits + "gray and alpha";
    case 6: return bits + "RGBA";
    default: return "";
  }
}

// Releases libpng's state of the reading on every way out (a no-op once the read finished).
struct ImageRelease {
  png_image* image;
  ~ImageRelease() { png_image_free(image); }
};

}  // namespace

Picture decodePng(const std::vector<uint8_t>& bytes, DecodeContext& context) {
  const std::string& name = context.name();
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const ImageRelease release{&image};
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) throw malformed(name, image);
  image.format = PNG_FORMAT_RGBA;
  context.facts().depth = storedForm(bytes);
  context.begin(image.width, image.height);
  Picture picture(image.width, image.height);
  if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) throw malformed(name, image);
  return picture;
}

}  // namespace cli
