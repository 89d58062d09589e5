// The rows libpng alone gives for a PNG, asked for RGBA as the command's reader asks (palette and
// tRNS expanded, 16 bits cut to 8, gray to RGB, alpha added), with no colour conversion: what the
// command's own reading of the image data must match, in the tests and the picture fuzzer.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace png_reference {

struct Decoded {
  bool headerRead = false;  // libpng read the chunks before the image data and set up its rows
  bool ok = false;          // and then every row and the chunks after them
  std::string message;      // libpng's, when not ok
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

struct Source {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
  Decoded decoded;
  std::vector<png_bytep> rows;
  png_structp png = nullptr;
  png_infop info = nullptr;
};

inline void readBytes(png_structp png, png_bytep out, png_size_t size) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  if (size > source->bytes->size() - source->at) png_error(png, "the file ends early");
  std::memcpy(out, source->bytes->data() + source->at, size);
  source->at += size;
}

inline void keepError(png_structp png, png_const_charp message) {
  static_cast<Source*>(png_get_error_ptr(png))->decoded.message = message;
  png_longjmp(png, 1);
}

inline void ignoreWarning(png_structp, png_const_charp) {}

// Everything that lives across libpng's jump back is in *source.
inline void read(Source* source, uint64_t maxPixels) {
  png_structp png = source->png;
  png_infop info = source->info;
  Decoded& decoded = source->decoded;
  if (setjmp(png_jmpbuf(png))) return;
  png_set_read_fn(png, source, readBytes);
  png_read_info(png, info);
  decoded.width = png_get_image_width(png, info);
  decoded.height = png_get_image_height(png, info);
  if (maxPixels != 0 && uint64_t(decoded.width) * decoded.height > maxPixels) png_error(png, "too large");
  png_set_expand(png);
  if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
  if ((png_get_color_type(png, info) & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(decoded.width) * 4) png_error(png, "unexpected row size");
  decoded.headerRead = true;
  decoded.rgba.resize(size_t(decoded.width) * decoded.height * 4);
  for (uint32_t y = 0; y < decoded.height; ++y) {
    source->rows.push_back(decoded.rgba.data() + size_t(y) * decoded.width * 4);
  }
  png_read_image(png, source->rows.data());
  png_read_end(png, nullptr);
  decoded.ok = true;
}

// maxPixels bounds what a header may claim (0: any).
inline Decoded decode(const std::vector<uint8_t>& bytes, uint64_t maxPixels = 0) {
  Source source;
  source.bytes = &bytes;
  source.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, keepError, ignoreWarning);
  source.info = png_create_info_struct(source.png);
  read(&source, maxPixels);
  png_destroy_read_struct(&source.png, &source.info, nullptr);
  if (!source.decoded.ok) source.decoded.rgba.clear();
  return source.decoded;
}

}  // namespace png_reference
