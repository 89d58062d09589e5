/*
 * Turns pixels or raw samples held in memory into PNG, JPEG and GIF bytes, and decodes PNG and GIF
 * back into an Image. PNG has two routes: pngBytes uses libpng's simplified interface for plain
 * RGBA, while pngOf drives the row-level interface so that depth, filters and extra chunks can be
 * chosen. jpegBytes flattens its image with rgbaBytes and hands it to jpegOf. The functions share
 * no state, each call owning its library handles and buffers. A failed PNG write throws, while
 * both readers answer failure with an empty Image.
 */
#include "picture_fixtures.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace cli_test {
namespace {

std::vector<uint8_t> rgbaBytes(const Image& image) {
  std::vector<uint8_t> bytes;
  for (const Colour& c : image.pixels) bytes.insert(bytes.end(), {c.r, c.g, c.b, c.a});
  return bytes;
}

// Reached by giflib through the file's UserData, so it has to outlive the GifFileType: closing the
// file still writes to it.
struct MemoryWriter {
  std::vector<uint8_t> bytes;
};

// giflib compares the returned count with the length it asked for, and takes anything less as a
// failed write.
extern "C" int writeGifBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* writer = static_cast<MemoryWriter*>(gif->UserData);
  writer->bytes.insert(writer->bytes.end(), data, data + length);
  return length;
}

// Rows in the order an interlaced GIF stores them: every 8th from 0, every 8th from 4, every 4th
// from 2, every 2nd from 1.
std::vector<uint32_t> storedRowOrder(uint32_t height, bool interlaced) {
  // Each row appears exactly once. A height of 10 interlaced gives 0 8, then 4, then 2 6, then 1 3
  // 5 7 9; a pass whose start lies past the height adds nothing.
  std::vector<uint32_t> rows;
  if (!interlaced) {
    for (uint32_t y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  const uint32_t starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (uint32_t y = starts[pass]; y < height; y += steps[pass]) rows.push_back(y);
  }
  return rows;
}

}  // namespace

// The first row sets the width, so there must be one, and no later row may be shorter. Characters
// outside the legend become white.
Image imageFromRows(const std::vector<std::string>& rows) {
  Image image(uint32_t(rows.front().size()), uint32_t(rows.size()));
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      const char c = rows[y][x];
      image.at(x, y) = c == '#' ? kBlack : c == 'g' ? kGreen : c == ' ' ? kClear : kWhite;
    }
  }
  return image;
}

std::vector<uint8_t> pngBytes(const Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  const std::vector<uint8_t> pixels = rgbaBytes(image);
  png_alloc_size_t size = 0;
  // With no buffer, libpng only works out the size needed. The row stride of 0 means rows packed
  // without gaps, as rgbaBytes makes them.
  png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::vector<uint8_t> bytes(size);
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, pixels.data(), 0, nullptr)) {
    throw std::runtime_error("PNG fixture failed");
  }
  bytes.resize(size);
  return bytes;
}

namespace {

void appendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Needs the IHDR set first, as libpng checks palette and transparency against it, and must run
// before png_write_info, which writes these chunks out.
void setChunks(png_structp png, png_infop info, const PngForm& form) {
  if (!form.palette.empty()) png_set_PLTE(png, info, form.palette.data(), int(form.palette.size()));
  if (!form.alphas.empty()) png_set_tRNS(png, info, form.alphas.data(), int(form.alphas.size()), nullptr);
  if (form.key) {
    png_color_16 key = *form.key;
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  if (form.gamma > 0) png_set_gAMA(png, info, form.gamma);
  if (form.srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  // White point first, then red, green and blue, each as an x, y pair.
  if (form.chroma) png_set_cHRM(png, info, 0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06);
  if (!form.profile.empty()) {
    png_set_iCCP(png, info, "test", 0, form.profile.data(), png_uint_32(form.profile.size()));
  }
}

}  // namespace

size_t pngRowBytes(const PngForm& form, uint32_t width) {
  const int channels = form.colourType == PNG_COLOR_TYPE_RGB_ALPHA    ? 4
                       : form.colourType == PNG_COLOR_TYPE_RGB        ? 3
                       : form.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                      : 1;
  // Rows end on a whole byte, so the bits are rounded up: 5 pixels of a 4-bit palette are 20 bits,
  // (20 + 7) / 8 = 3 bytes.
  return (size_t(width) * size_t(channels) * size_t(form.bitDepth) + 7) / 8;
}

std::vector<uint8_t> pngOf(const PngForm& form, uint32_t width, uint32_t height, const std::vector<uint8_t>& samples) {
  const size_t rowBytes = pngRowBytes(form, width);
  // The row pointers below are computed from this size, so a mismatch would send libpng past the
  // end of the samples.
  if (samples.size() != rowBytes * height) throw std::invalid_argument("PNG fixture: samples of another size");
  std::vector<png_bytep> rows(height);
  for (uint32_t y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(samples.data() + y * rowBytes);
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here. The vectors are constructed above this point, so
  // the jump skips no destructor and the throw releases them normally.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("PNG fixture failed");
  }
  png_set_write_fn(png, &out, appendPngBytes, nullptr);
  // Rows stay whole and in order even for Adam7: png_write_image makes the passes itself.
  png_set_IHDR(png, info, width, height, form.bitDepth, form.colourType,
               form.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (form.filters) png_set_filter(png, PNG_FILTER_TYPE_BASE, *form.filters);
  setChunks(png, info, form);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The length counts the data alone, while the CRC covers type and data, hence the skip of 4 bytes.
// An empty chunk is thus 12 bytes long. Numbers go high byte first: 700 becomes 0, 0, 2, 188.
std::vector<uint8_t> pngChunk(const char* type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> chunk;
  const auto addWord = [&chunk](uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(uint8_t(word >> shift));
  };
  addWord(uint32_t(data.size()));
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  addWord(uint32_t(crc32(0, chunk.data() + 4, uInt(chunk.size() - 4))));
  return chunk;
}

// Built by hand because libpng's writer would want every row. The result is 65 bytes whatever the
// sides: 8 of signature, then chunks of 25, 20 and 12.
std::vector<uint8_t> pngHeaderOnly(uint32_t width, uint32_t height) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> header;
  for (const uint32_t side : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(uint8_t(side >> shift));
  }
  header.insert(header.end(), {1, 0, 0, 0, 0});  // one-bit gray, no interlace
  for (const std::vector<uint8_t>& chunk :
       {pngChunk("IHDR", header), pngChunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}),  // no data
        pngChunk("IEND", {})}) {
    png.insert(png.end(), chunk.begin(), chunk.end());
  }
  return png;
}

Image readPng(const std::vector<uint8_t>& bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return {};
  // Asks libpng to convert whatever is stored to 8-bit RGBA. It has to precede PNG_IMAGE_SIZE,
  // which computes the buffer from the format.
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) return {};
  Image image(png.width, png.height);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    image.pixels[i] = {pixels[4 * i], pixels[4 * i + 1], pixels[4 * i + 2], pixels[4 * i + 3]};
  }
  return image;
}

// JPEG keeps no alpha: the fourth byte is ignored, so a kClear pixel is stored as black.
std::vector<uint8_t> jpegBytes(const Image& image, int quality) {
  JpegForm form;
  form.samples = JpegSamples::rgba;
  form.quality = quality;
  return jpegOf(form, image.width, image.height, rgbaBytes(image));
}

std::vector<uint8_t> jpegOf(const JpegForm& form, uint32_t width, uint32_t height,
                            const std::vector<uint8_t>& samples) {
  struct Layout {
    J_COLOR_SPACE space;
    int components;
  };
  const Layout layout = form.samples == JpegSamples::gray   ? Layout{JCS_GRAYSCALE, 1}
                        : form.samples == JpegSamples::rgb  ? Layout{JCS_RGB, 3}
                        : form.samples == JpegSamples::rgba ? Layout{JCS_EXT_RGBA, 4}
                                                            : Layout{JCS_CMYK, 4};
  const size_t rowBytes = size_t(width) * size_t(layout.components);
  if (samples.size() != rowBytes * height) throw std::invalid_argument("JPEG fixture: samples of another size");
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // Set before jpeg_create_compress, which may already report errors. The standard handler ends
  // the process on a fatal error, so there is no failure path below.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Given a null buffer, libjpeg allocates one with malloc and may replace it as it grows. Pointer
  // and size are final only after jpeg_finish_compress, and freeing the buffer is left to this
  // function.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = layout.components;
  info.in_color_space = layout.space;
  // Chooses the stored colour space from in_color_space, so that comes first; quality and
  // progression come after, or the defaults would overwrite them.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, form.quality, TRUE);
  if (form.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  // Markers must go between jpeg_start_compress and the first scanline.
  if (!form.app1.empty()) jpeg_write_marker(&info, JPEG_APP0 + 1, form.app1.data(), unsigned(form.app1.size()));
  if (!form.app2.empty()) jpeg_write_marker(&info, JPEG_APP0 + 2, form.app2.data(), unsigned(form.app2.size()));
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + size_t(info.next_scanline) * rowBytes);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

// The offset 8 counts from the "II", not from "Exif". The value sits in the low byte of its field,
// so 6 is stored as 6, 0, 0, 0. It is not range-checked.
std::vector<uint8_t> exifOrientation(uint8_t orientation) {
  return {'E',  'x',  'i', 'f', 0, 0, 'I', 'I', 42,          0, 8, 0, 0, 0,  // header, IFD 0 at 8
          1,    0,                                                           // one entry
          0x12, 0x01, 3,   0,   1, 0, 0,   0,   orientation, 0, 0, 0,        // 0x0112, SHORT, 1, value
          0,    0,    0,   0};                                               // no next IFD
}

std::vector<uint8_t> gifBytes(uint32_t width, uint32_t height, const std::vector<Colour>& palette,
                              const std::vector<uint8_t>& indices, int transparentIndex, bool interlaced) {
  MemoryWriter writer;
  int error = 0;
  GifFileType* gif = EGifOpen(&writer, writeGifBytes, &error);
  // GIF colour tables hold a power of two entries, at least 2 here: 3 colours get a table of 4, 5
  // colours one of 8.
  int tableSize = 2;
  while (tableSize < int(palette.size())) tableSize *= 2;
  ColorMapObject* map = GifMakeMapObject(tableSize, nullptr);
  for (size_t i = 0; i < palette.size(); ++i) map->Colors[i] = {palette[i].r, palette[i].g, palette[i].b};
  // The graphics control extension belongs to GIF89a, and the version is written with the screen
  // descriptor, so it is chosen before that.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, int(width), int(height), 8, 0, map);
  if (transparentIndex >= 0) {
    GraphicsControlBlock control{};
    control.TransparentColor = transparentIndex;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    // Applies to the image that follows, so it is written ahead of the image descriptor.
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension);
  }
  EGifPutImageDesc(gif, 0, 0, int(width), int(height), interlaced, nullptr);
  // giflib only flags the image as interlaced and writes lines as they come, so the reordering is
  // done here.
  for (uint32_t y : storedRowOrder(height, interlaced)) {
    // A copy, because EGifPutLine takes a mutable line and masks its pixels in place.
    std::vector<GifPixelType> row(indices.begin() + size_t(y) * width, indices.begin() + size_t(y + 1) * width);
    EGifPutLine(gif, row.data(), int(width));
  }
  // Writes the last bytes through writer, so the result is complete only after this.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return writer.bytes;
}

Image readGifFile(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr || DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
    if (gif) DGifCloseFile(gif, &error);
    return {};
  }
  const SavedImage& first = gif->SavedImages[0];
  // An image's own colour table takes precedence over the screen's.
  const ColorMapObject* map = first.ImageDesc.ColorMap ? first.ImageDesc.ColorMap : gif->SColorMap;
  GraphicsControlBlock control{};
  // Stays in force when the image has no graphics control block; being negative, it matches no
  // index.
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  DGifSavedExtensionToGCB(gif, 0, &control);
  // Starts out clear, so transparent pixels and any screen area the first image leaves uncovered
  // read as kClear.
  Image image(uint32_t(gif->SWidth), uint32_t(gif->SHeight), kClear);
  for (int y = 0; y < first.ImageDesc.Height; ++y) {
    for (int x = 0; x < first.ImageDesc.Width; ++x) {
      const int index = first.RasterBits[size_t(y) * first.ImageDesc.Width + x];
      if (index == control.TransparentColor) continue;
      const GifColorType c = map->Colors[index];
      image.at(uint32_t(x + first.ImageDesc.Left), uint32_t(y + first.ImageDesc.Top)) = {c.Red, c.Green, c.Blue, 255};
    }
  }
  DGifCloseFile(gif, &error);
  return image;
}

}  // namespace cli_test
