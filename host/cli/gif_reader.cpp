// GIF through giflib: the first image of the file, placed on the logical screen, with the
// transparent colour of its graphic control block left transparent.
#include <gif_lib.h>

#include <cstring>
#include <memory>

#include "host/cli/exit_status.h"
#include "host/cli/picture_reader.h"

namespace cli {
namespace {

struct MemoryReader {
  const std::vector<uint8_t>* bytes;
  size_t position;
};

extern "C" int readFromMemory(GifFileType* gif, GifByteType* buffer, int length) {
  MemoryReader& reader = *static_cast<MemoryReader*>(gif->UserData);
  const size_t available = reader.bytes->size() - reader.position;
  const size_t n = size_t(length) < available ? size_t(length) : available;
  std::memcpy(buffer, reader.bytes->data() + reader.position, n);
  reader.position += n;
  return int(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

Failure malformed(const std::string& name, int error) {
  const char* why = GifErrorString(error);
  return Failure(ExitStatus::notWellFormed,
                 name + ": not a well-formed GIF file (" + (why ? why : "unknown error") + ")");
}

int transparentIndex(GifFileType* gif) {
  GraphicsControlBlock control{};
  if (DGifSavedExtensionToGCB(gif, 0, &control) != GIF_OK) return NO_TRANSPARENT_COLOR;
  return control.TransparentColor;
}

// Paints image 0 of the file onto a transparent picture of the logical screen's size.
Picture paintFirstImage(GifFileType* gif, const std::string& name) {
  const SavedImage& image = gif->SavedImages[0];
  const GifImageDesc& desc = image.ImageDesc;
  const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (colours == nullptr)
    throw Failure(ExitStatus::notWellFormed, name + ": not a well-formed GIF file (no colour table)");
  const bool screenKnown = gif->SWidth > 0 && gif->SHeight > 0;
  Picture picture(screenKnown ? gif->SWidth : desc.Width, screenKnown ? gif->SHeight : desc.Height);
  const int transparent = transparentIndex(gif);
  for (int y = 0; y < desc.Height; ++y) {
    const long top = screenKnown ? desc.Top : 0, left = screenKnown ? desc.Left : 0;
    if (y + top >= long(picture.height)) break;
    for (int x = 0; x < desc.Width && x + left < long(picture.width); ++x) {
      const int index = image.RasterBits[size_t(y) * desc.Width + x];
      if (index == transparent || index >= colours->ColorCount) continue;
      const GifColorType c = colours->Colors[index];
      picture.setPixel(size_t(y + top) * picture.width + size_t(x + left), {c.Red, c.Green, c.Blue, 255});
    }
  }
  return picture;
}

}  // namespace

Picture decodeGif(const std::vector<uint8_t>& bytes, const std::string& name) {
  MemoryReader reader{&bytes, 0};
  int error = 0;
  GifHandle gif(DGifOpen(&reader, readFromMemory, &error));
  if (!gif) throw malformed(name, error);
  if (DGifSlurp(gif.get()) != GIF_OK) throw malformed(name, gif->Error);
  if (gif->ImageCount < 1) throw Failure(ExitStatus::notWellFormed, name + ": not a well-formed GIF file (no image)");
  return paintFirstImage(gif.get(), name);
}

}  // namespace cli
