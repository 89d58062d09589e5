// PNG through libpng's simplified reading interface, which converts every colour type and bit
// depth to 8-bit RGBA, with the colours as browsers show them: a gAMA chunk is honoured (libpng
// converts to sRGB), 16-bit samples without a colour chunk are sRGB like 8-bit ones (libpng
// would take them for linear light), and an embedded ICC profile (iCCP) is applied with lcms2,
// ahead of gAMA and cHRM, which it then stands for.
#include <png.h>
#include <zlib.h>

#include <cstring>

#include "host/cli/colour_profile.h"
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

uint32_t bigEndian(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The colour chunks of a PNG, found by walking its chunks up to the image data.
struct ColourChunks {
  bool srgb = false;
  std::vector<uint8_t> profile;  // the iCCP profile, inflated; empty without one
  size_t gammaAt = 0, gammaSize = 0, chromaAt = 0, chromaSize = 0;  // whole chunks, 0: none
};

// A profile larger than this is no real one.
constexpr size_t kLargestProfile = size_t(16) << 20;

std::vector<uint8_t> inflated(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return out;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = uInt(size);
  uint8_t buffer[16384];
  int result = Z_OK;
  while (result == Z_OK && out.size() <= kLargestProfile) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    result = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  }
  inflateEnd(&z);
  if (result != Z_STREAM_END) out.clear();
  return out;
}

ColourChunks colourChunks(const std::vector<uint8_t>& bytes) {
  ColourChunks chunks;
  size_t at = 8;
  while (at + 12 <= bytes.size()) {
    const uint32_t length = bigEndian(&bytes[at]);
    if (length > bytes.size() - at - 12) break;
    const uint8_t* type = &bytes[at + 4];
    const uint8_t* data = &bytes[at + 8];
    if (std::memcmp(type, "IDAT", 4) == 0) break;
    if (std::memcmp(type, "sRGB", 4) == 0) chunks.srgb = true;
    if (std::memcmp(type, "gAMA", 4) == 0) chunks.gammaAt = at, chunks.gammaSize = length + 12;
    if (std::memcmp(type, "cHRM", 4) == 0) chunks.chromaAt = at, chunks.chromaSize = length + 12;
    if (std::memcmp(type, "iCCP", 4) == 0) {
      // A name of 1 to 79 bytes, its zero, the compression method (0), then the deflated profile.
      const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, 0, length));
      if (end != nullptr && size_t(end - data) + 2 <= length) {
        chunks.profile = inflated(end + 2, length - size_t(end - data) - 2);
      }
    }
    at += size_t(length) + 12;
  }
  return chunks;
}

// The bytes without the chunks at the two places (0: none), later one first.
std::vector<uint8_t> without(const std::vector<uint8_t>& bytes, size_t firstAt, size_t firstSize, size_t secondAt,
                             size_t secondSize) {
  std::vector<uint8_t> out = bytes;
  if (firstAt < secondAt) {
    std::swap(firstAt, secondAt);
    std::swap(firstSize, secondSize);
  }
  if (firstAt != 0) out.erase(out.begin() + long(firstAt), out.begin() + long(firstAt + firstSize));
  if (secondAt != 0) out.erase(out.begin() + long(secondAt), out.begin() + long(secondAt + secondSize));
  return out;
}

// Releases libpng's state of the reading on every way out (a no-op once the read finished).
struct ImageRelease {
  png_image* image;
  ~ImageRelease() { png_image_free(image); }
};

}  // namespace

Picture decodePng(const std::vector<uint8_t>& bytes, DecodeContext& context) {
  const std::string& name = context.name();
  const ColourChunks chunks = colourChunks(bytes);
  const bool useProfile = !chunks.srgb && !chunks.profile.empty();
  // With a profile, libpng must hand over the samples as they are stored: without gAMA and cHRM.
  const std::vector<uint8_t> stripped =
      useProfile ? without(bytes, chunks.gammaAt, chunks.gammaSize, chunks.chromaAt, chunks.chromaSize)
                 : std::vector<uint8_t>();
  const std::vector<uint8_t>& read = useProfile ? stripped : bytes;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const ImageRelease release{&image};
  if (!png_image_begin_read_from_memory(&image, read.data(), read.size())) throw malformed(name, image);
  image.format = PNG_FORMAT_RGBA;
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  context.facts().depth = storedForm(bytes);
  context.begin(image.width, image.height);
  Picture picture(image.width, image.height);
  if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) throw malformed(name, image);
  if (useProfile) rgbaToSrgb(chunks.profile, picture.rgba.data(), picture.pixelCount());
  return picture;
}

}  // namespace cli
