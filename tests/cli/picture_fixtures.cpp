#include "picture_fixtures.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace cli_test {
namespace {

std::vector<uint8_t> rgbaBytes(const Image& image) {
  std::vector<uint8_t> bytes;
  for (const Colour& c : image.pixels) bytes.insert(bytes.end(), {c.r, c.g, c.b, c.a});
  return bytes;
}

struct MemoryWriter {
  std::vector<uint8_t> bytes;
};

extern "C" int writeGifBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* writer = static_cast<MemoryWriter*>(gif->UserData);
  writer->bytes.insert(writer->bytes.end(), data, data + length);
  return length;
}

// Rows in the order an interlaced GIF stores them: every 8th from 0, every 8th from 4, every 4th
// from 2, every 2nd from 1.
std::vector<uint32_t> storedRowOrder(uint32_t height, bool interlaced) {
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
  png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::vector<uint8_t> bytes(size);
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, pixels.data(), 0, nullptr)) {
    throw std::runtime_error("PNG fixture failed");
  }
  bytes.resize(size);
  return bytes;
}

namespace {

void appendChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  const uint32_t length = uint32_t(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(length >> shift));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  const uint32_t crc = uint32_t(crc32(0, body.data(), uInt(body.size())));
  for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(crc >> shift));
}

}  // namespace

std::vector<uint8_t> pngHeaderOnly(uint32_t width, uint32_t height) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> header;
  for (const uint32_t side : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(uint8_t(side >> shift));
  }
  header.insert(header.end(), {1, 0, 0, 0, 0});  // one-bit gray, no interlace
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});  // an empty stream
  appendChunk(png, "IEND", {});
  return png;
}

Image readPng(const std::vector<uint8_t>& bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return {};
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) return {};
  Image image(png.width, png.height);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    image.pixels[i] = {pixels[4 * i], pixels[4 * i + 1], pixels[4 * i + 2], pixels[4 * i + 3]};
  }
  return image;
}

std::vector<uint8_t> jpegBytes(const Image& image, int quality) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = image.width;
  info.image_height = image.height;
  info.input_components = 4;
  info.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> pixels = rgbaBytes(image);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = pixels.data() + size_t(info.next_scanline) * image.width * 4;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

std::vector<uint8_t> gifBytes(uint32_t width, uint32_t height, const std::vector<Colour>& palette,
                              const std::vector<uint8_t>& indices, int transparentIndex, bool interlaced) {
  MemoryWriter writer;
  int error = 0;
  GifFileType* gif = EGifOpen(&writer, writeGifBytes, &error);
  int tableSize = 2;
  while (tableSize < int(palette.size())) tableSize *= 2;
  ColorMapObject* map = GifMakeMapObject(tableSize, nullptr);
  for (size_t i = 0; i < palette.size(); ++i) map->Colors[i] = {palette[i].r, palette[i].g, palette[i].b};
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, int(width), int(height), 8, 0, map);
  if (transparentIndex >= 0) {
    GraphicsControlBlock control{};
    control.TransparentColor = transparentIndex;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension);
  }
  EGifPutImageDesc(gif, 0, 0, int(width), int(height), interlaced, nullptr);
  for (uint32_t y : storedRowOrder(height, interlaced)) {
    std::vector<GifPixelType> row(indices.begin() + size_t(y) * width, indices.begin() + size_t(y + 1) * width);
    EGifPutLine(gif, row.data(), int(width));
  }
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
  const ColorMapObject* map = first.ImageDesc.ColorMap ? first.ImageDesc.ColorMap : gif->SColorMap;
  GraphicsControlBlock control{};
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  DGifSavedExtensionToGCB(gif, 0, &control);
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
