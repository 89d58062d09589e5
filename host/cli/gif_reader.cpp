// GIF through giflib, record by record: each frame is painted onto the logical screen as a viewer
// shows it (its transparent colour left out, the previous frame's disposal applied), up to the
// frame asked for; the rest of the file is read through so that a damaged file is found and its
// frames are counted, without decoding their pixels.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "host/cli/exit_status.h"
#include "host/cli/picture_reader.h"

namespace cli {
namespace {

// Borrows the file's bytes; position never passes their size, so the subtraction in readFromMemory
// cannot wrap around.
struct MemoryReader {
  const std::vector<uint8_t>* bytes;
  size_t position;
};

// A short count tells giflib that the data ended: with 10 bytes, position 8 and length 4, two
// bytes are copied and 2 is returned.
extern "C" int readFromMemory(GifFileType* gif, GifByteType* buffer, int length) {
  MemoryReader& reader = *static_cast<MemoryReader*>(gif->UserData);
  const size_t available = reader.bytes->size() - reader.position;
  const size_t n = size_t(length) < available ? size_t(length) : available;
  std::memcpy(buffer, reader.bytes->data() + reader.position, n);
  reader.position += n;
  return int(n);
}

// Closes the handle on every way out, a throw in mid-file included; a deleter has nobody to hand
// the error to, so it is dropped.
struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

Failure malformed(const std::string& name, int error) {
  const char* why = error == D_GIF_ERR_READ_FAILED ? "it is cut short" : GifErrorString(error);
  return Failure(ExitStatus::notWellFormed,
                 name + ": not a well-formed GIF file (" + (why ? why : "unknown error") + ")");
}

// One frame's placement on the screen, clipped to it.
struct Area {
  uint32_t left, top, width, height;
};

// Good for one decode, which moves the canvas out; gif and context are borrowed and must outlive
// it.
class GifDecoder {
 public:
  GifDecoder(GifFileType* gif, DecodeContext& context) : gif_(gif), context_(context) {}

  Picture decode() {
    // Without a usable screen size, the canvas is made at the first image and takes that image's
    // size.
    const bool screenKnown = gif_->SWidth > 0 && gif_->SHeight > 0;
    if (screenKnown) startCanvas(uint32_t(gif_->SWidth), uint32_t(gif_->SHeight));
    const int32_t wanted = context_.frameWanted() < 0 ? 0 : context_.frameWanted();
    int32_t frames = 0;
    GraphicsControlBlock control = noControl();
    for (;;) {
      GifRecordType record;
      check(DGifGetRecordType(gif_, &record));
      if (record == TERMINATE_RECORD_TYPE) break;
      if (record == EXTENSION_RECORD_TYPE) {
        readExtension(&control);
      } else if (record == IMAGE_DESC_RECORD_TYPE) {
        check(DGifGetImageDesc(gif_));
        if (!screenKnown && frames == 0) startCanvas(uint32_t(gif_->Image.Width), uint32_t(gif_->Image.Height));
        // Earlier frames are painted too, since the wanted one may let them show through: for
        // frame 2, frames 0 to 2 are painted and later ones skipped.
        if (frames <= wanted) {
          paintFrame(control, frames == wanted);
        } else {
          skipFrame();
        }
        ++frames;
        // A control block governs just the next image; without this reset a later frame lacking
        // one would inherit its transparency and disposal.
        control = noControl();
      }
      context_.checkStop();
    }
    if (frames == 0)
      throw Failure(ExitStatus::notWellFormed, context_.name() + ": not a well-formed GIF file (no image)");
    // Frames count from 0 and their number is known once the file has been read through: with 3
    // frames, asking for 3 is refused.
    if (wanted >= frames) {
      throw Failure(ExitStatus::unsupported, context_.name() + ": the GIF has " + std::to_string(frames) +
                                                 (frames == 1 ? " frame" : " frames") + ", there is no frame " +
                                                 std::to_string(wanted));
    }
    PictureFacts& facts = context_.facts();
    facts.frames = uint32_t(frames);
    facts.frame = uint32_t(wanted);
    const int colours = gif_->SColorMap ? gif_->SColorMap->ColorCount : 0;
    facts.depth = colours > 0 ? "palette of " + std::to_string(colours) : "palette";
    return std::move(canvas_);
  }

 private:
  // NO_TRANSPARENT_COLOR is negative, so no pixel index can equal it.
  static GraphicsControlBlock noControl() {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    return control;
  }

  void check(int result) const {
    if (result != GIF_OK) throw malformed(context_.name(), gif_->Error);
  }

  void startCanvas(uint32_t width, uint32_t height) {
    context_.begin(width, height);
    canvas_ = Picture(width, height);
  }

  // block[0] is the length of the data after it; a graphics control block shorter than four bytes
  // leaves control as it was. The remaining sub-blocks are read until giflib gives null, so that
  // the next record is found where it starts.
  void readExtension(GraphicsControlBlock* control) {
    int code = 0;
    GifByteType* block = nullptr;
    check(DGifGetExtension(gif_, &code, &block));
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
      DGifExtensionToGCB(block[0], block + 1, control);
    }
    while (block != nullptr) check(DGifGetExtensionNext(gif_, &block));
  }

  // Walks over the compressed blocks without expanding them, down to the null block that ends the
  // image.
  void skipFrame() {
    int size = 0;
    GifByteType* block = nullptr;
    check(DGifGetCode(gif_, &size, &block));
    while (block != nullptr) check(DGifGetCodeNext(gif_, &block));
  }

  Area areaOf(const GifImageDesc& desc) const {
    // Gives the start and length that remain within limit: start 90, length 20 and limit 100 give
    // 90 and 10, and start 120 gives 100 and 0.
    const auto clip = [](long start, long length, uint32_t limit) {
      const long from = start < 0 ? 0 : start > long(limit) ? long(limit) : start;
      const long to = start + length > long(limit) ? long(limit) : start + length;
      return std::pair<uint32_t, uint32_t>(uint32_t(from), uint32_t(to > from ? to - from : 0));
    };
    const auto x = clip(desc.Left, desc.Width, canvas_.width), y = clip(desc.Top, desc.Height, canvas_.height);
    return {x.first, y.first, x.second, y.second};
  }

  // Decodes the frame's rows, paints them, and then applies its disposal unless it is the last
  // frame read.
  void paintFrame(const GraphicsControlBlock& control, bool last) {
    const GifImageDesc& desc = gif_->Image;
    // A frame may be larger than the screen, so its own size is checked before the row buffer is
    // sized from it.
    context_.checkSize(uint32_t(desc.Width), uint32_t(desc.Height));
    const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif_->SColorMap;
    if (colours == nullptr) {
      throw Failure(ExitStatus::notWellFormed, context_.name() + ": not a well-formed GIF file (no colour table)");
    }
    std::vector<uint8_t> kept;
    // The copy is taken before any row is painted, and not for the last frame, which is returned
    // as shown, before its disposal.
    if (!last && control.DisposalMode == DISPOSE_PREVIOUS)
      kept.assign(canvas_.rgba.data(), canvas_.rgba.data() + canvas_.rgba.size());
    // The extra element keeps the buffer from being empty when the width is 0.
    std::vector<GifPixelType> line(size_t(desc.Width) + 1);
    // Interlaced rows are stored in four passes: for height 10 they arrive as 0, 8, then 4, then
    // 2, 6, then 1, 3, 5, 7, 9.
    static const int kPassStart[] = {0, 4, 2, 1}, kPassStep[] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    uint32_t done = 0;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = desc.Interlace ? kPassStart[pass] : 0, step = desc.Interlace ? kPassStep[pass] : 1;
      for (int y = start; y < desc.Height; y += step) {
        // Rows that fall outside the canvas are decoded as well, because the pixel data can only
        // be read in sequence.
        if (desc.Width > 0) check(DGifGetLine(gif_, line.data(), desc.Width));
        paintLine(desc, colours, control.TransparentColor, y, line.data());
        if (last && (++done & 63) == 0) context_.rowsDone(done);
      }
    }
    if (last) return;
    const Area area = areaOf(desc);
    // Disposal to background clears the clipped area to transparent, all four bytes zero, and not
    // to the file's background colour. The width test avoids indexing past the canvas when the
    // frame lies wholly to its right.
    if (control.DisposalMode == DISPOSE_BACKGROUND && area.width > 0) {
      for (uint32_t y = area.top; y < area.top + area.height; ++y) {
        std::memset(&canvas_.rgba[(size_t(y) * canvas_.width + area.left) * 4], 0, size_t(area.width) * 4);
      }
    } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
      std::copy(kept.begin(), kept.end(), canvas_.rgba.data());
    }
  }

  void paintLine(const GifImageDesc& desc, const ColorMapObject* colours, int transparent, int y,
                 const GifPixelType* line) {
    const long top = desc.Top + long(y);
    if (top < 0 || top >= long(canvas_.height)) return;
    for (int x = 0; x < desc.Width; ++x) {
      const long left = desc.Left + long(x);
      if (left < 0 || left >= long(canvas_.width)) continue;
      const int index = line[x];
      // Transparent pixels, and indices beyond the colour table, leave what earlier frames painted
      // here.
      if (index == transparent || index >= colours->ColorCount) continue;
      const GifColorType c = colours->Colors[index];
      canvas_.setPixel(size_t(top) * canvas_.width + size_t(left), {c.Red, c.Green, c.Blue, 255});
    }
  }

  GifFileType* gif_;
  DecodeContext& context_;
  Picture canvas_;
};

}  // namespace

Picture decodeGif(const std::vector<uint8_t>& bytes, DecodeContext& context) {
  // giflib keeps a pointer to reader, so it is declared before the handle and is destroyed after
  // it.
  MemoryReader reader{&bytes, 0};
  int error = 0;
  GifHandle gif(DGifOpen(&reader, readFromMemory, &error));
  if (!gif) throw malformed(context.name(), error);
  return GifDecoder(gif.get(), context).decode();
}

}  // namespace cli
