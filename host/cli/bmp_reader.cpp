// BMP through gdk-pixbuf's BMP loader (1, 4, 8, 16, 24 and 32 bits, RLE4 and RLE8, bit fields,
// every header size), fed a piece of the file at a time so that the bar moves and Ctrl-C stops
// between pieces. The header is read here first: the size is checked against the pixel limit and,
// for uncompressed rows, against the bytes the file holds, before the loader asks for memory.
// gdk-pixbuf and the GLib under it are opened on the first BMP only, so that every other
// conversion starts without mapping them.
#include <dlfcn.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>

#include "host/cli/exit_status.h"
#include "host/cli/picture_reader.h"

namespace cli {
namespace {

constexpr size_t kPieceBytes = 256 * 1024;

// The few functions of gdk-pixbuf and GLib the decode calls.
struct PixbufLibrary {
  bool loaded = false;
  std::string error;
  GdkPixbufLoader* (*newLoader)(const char*, GError**) = nullptr;
  gboolean (*write)(GdkPixbufLoader*, const guchar*, gsize, GError**) = nullptr;
  gboolean (*close)(GdkPixbufLoader*, GError**) = nullptr;
  GdkPixbuf* (*pixbuf)(GdkPixbufLoader*) = nullptr;
  int (*width)(const GdkPixbuf*) = nullptr;
  int (*height)(const GdkPixbuf*) = nullptr;
  int (*channels)(const GdkPixbuf*) = nullptr;
  int (*rowstride)(const GdkPixbuf*) = nullptr;
  const guint8* (*pixels)(const GdkPixbuf*) = nullptr;
  void (*unref)(gpointer) = nullptr;
  void (*freeError)(GError*) = nullptr;
};

template <typename Function>
bool find(void* module, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(dlsym(module, name));
  return *function != nullptr;
}

const PixbufLibrary& pixbufLibrary() {
  static PixbufLibrary library;
  static std::once_flag once;
  std::call_once(once, [] {
    void* module = dlopen("libgdk_pixbuf-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* why = dlerror();
      library.error = why ? why : "not found";
      return;
    }
    PixbufLibrary& l = library;
    l.loaded =
        find(module, "gdk_pixbuf_loader_new_with_type", &l.newLoader) &&
        find(module, "gdk_pixbuf_loader_write", &l.write) && find(module, "gdk_pixbuf_loader_close", &l.close) &&
        find(module, "gdk_pixbuf_loader_get_pixbuf", &l.pixbuf) && find(module, "gdk_pixbuf_get_width", &l.width) &&
        find(module, "gdk_pixbuf_get_height", &l.height) && find(module, "gdk_pixbuf_get_n_channels", &l.channels) &&
        find(module, "gdk_pixbuf_get_rowstride", &l.rowstride) && find(module, "gdk_pixbuf_read_pixels", &l.pixels) &&
        find(module, "g_object_unref", &l.unref) && find(module, "g_error_free", &l.freeError);
    if (!l.loaded) l.error = "a function is missing";
  });
  return library;
}

uint32_t little(const std::vector<uint8_t>& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | bytes[at + size_t(i)];
  return value;
}

struct BmpHeader {
  uint64_t width = 0, height = 0;
  uint32_t bits = 0, compression = 0, dataOffset = 0, coloursUsed = 0;
};

Failure malformed(const std::string& name, const std::string& why) {
  return Failure(ExitStatus::notWellFormed, name + ": not a well-formed BMP file (" + why + ")");
}

BmpHeader readHeader(const std::vector<uint8_t>& bytes, const std::string& name) {
  if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') throw malformed(name, "it does not start as one");
  if (bytes.size() < 26) throw malformed(name, "it ends inside its header");
  BmpHeader header;
  header.dataOffset = little(bytes, 10, 4);
  const uint32_t infoSize = little(bytes, 14, 4);
  // Only the sizes of the known info headers: the loader would take another one as the number of
  // bytes to wait for and ask for all of them at once.
  static const uint32_t kInfoSizes[] = {12, 16, 40, 52, 56, 64, 108, 124};
  if (std::find(std::begin(kInfoSizes), std::end(kInfoSizes), infoSize) == std::end(kInfoSizes)) {
    throw malformed(name, "its info header has an unknown size");
  }
  if (header.dataOffset < 14 + infoSize) throw malformed(name, "its pixel data starts inside its header");
  if (bytes.size() < 14 + uint64_t(infoSize)) throw malformed(name, "it ends inside its header");
  if (infoSize == 12) {
    header.width = little(bytes, 18, 2);
    header.height = little(bytes, 20, 2);
    header.bits = little(bytes, 24, 2);
    return header;
  }
  const int32_t width = int32_t(little(bytes, 18, 4)), height = int32_t(little(bytes, 22, 4));
  header.width = uint64_t(width < 0 ? -int64_t(width) : width);
  header.height = uint64_t(height < 0 ? -int64_t(height) : height);  // a negative height: rows top down
  header.bits = little(bytes, 28, 2);
  if (infoSize >= 20) header.compression = little(bytes, 30, 4);  // OS/2's 16-byte header has none
  if (infoSize >= 40) header.coloursUsed = little(bytes, 46, 4);
  return header;
}

// What the loader sizes its buffers by, checked against what a BMP can be: a depth of its own,
// a compression that goes with it, and a palette of at most 256 entries inside the file.
void checkFields(const BmpHeader& header, const std::string& name) {
  static const uint32_t kDepths[] = {1, 4, 8, 16, 24, 32};
  if (std::find(std::begin(kDepths), std::end(kDepths), header.bits) == std::end(kDepths)) {
    throw malformed(name, "its depth of " + std::to_string(header.bits) + " bits is none of BMP's");
  }
  const bool known = header.compression == 0 || header.compression == 3 ||
                     (header.compression == 1 && header.bits == 8) || (header.compression == 2 && header.bits == 4);
  if (!known) {
    throw Failure(ExitStatus::unsupported, name + ": this kind of BMP compression (" +
                                               std::to_string(header.compression) + ") is not supported");
  }
  if (header.coloursUsed > 256) throw malformed(name, "its palette has more than 256 colours");
}

std::string storedForm(const BmpHeader& header) {
  std::string form = std::to_string(header.bits) + (header.bits == 1 ? " bit per pixel" : " bits per pixel");
  if (header.compression == 1 || header.compression == 2) form += ", RLE";
  return form;
}

// Uncompressed rows (no compression, or bit fields) take a known number of bytes.
void checkHeldBytes(const BmpHeader& header, size_t held, const std::string& name) {
  const bool rle = header.compression == 1 || header.compression == 2;
  const uint64_t rowBytes = (header.width * header.bits + 31) / 32 * 4;
  const uint64_t needed = uint64_t(header.dataOffset) + (rle ? 2 : rowBytes * header.height);
  if (held < needed) throw claimsMoreThanHeld(name, header.width, header.height, held, needed);
}

// The loader and what it answered, released on every way out.
class Loading {
 public:
  explicit Loading(const PixbufLibrary& library) : library_(library) {}
  ~Loading() {
    if (loader_ != nullptr) {
      if (!closed_) library_.close(loader_, nullptr);
      library_.unref(loader_);
    }
    if (error_ != nullptr) library_.freeError(error_);
  }
  Loading(const Loading&) = delete;
  Loading& operator=(const Loading&) = delete;

  bool start() { return (loader_ = library_.newLoader("bmp", &error_)) != nullptr; }
  bool write(const uint8_t* bytes, size_t size) { return library_.write(loader_, bytes, size, &error_) != 0; }
  bool close() {
    closed_ = true;
    return library_.close(loader_, &error_) != 0;
  }
  GdkPixbuf* pixbuf() const { return library_.pixbuf(loader_); }
  std::string why() const {
    return error_ != nullptr && error_->message != nullptr ? error_->message : "gdk-pixbuf refused it";
  }

 private:
  const PixbufLibrary& library_;
  GdkPixbufLoader* loader_ = nullptr;
  GError* error_ = nullptr;
  bool closed_ = false;
};

Picture copyPixels(const PixbufLibrary& library, const GdkPixbuf* pixbuf) {
  Picture picture(uint32_t(library.width(pixbuf)), uint32_t(library.height(pixbuf)));
  const int channels = library.channels(pixbuf);
  const size_t stride = size_t(library.rowstride(pixbuf));
  const guint8* pixels = library.pixels(pixbuf);
  for (uint32_t y = 0; y < picture.height; ++y) {
    const guint8* in = pixels + stride * y;
    uint8_t* out = picture.rgba.data() + size_t(y) * picture.width * 4;
    for (uint32_t x = 0; x < picture.width; ++x, in += channels, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = channels == 4 ? in[3] : 255;
    }
  }
  return picture;
}

}  // namespace

Picture decodeBmp(const std::vector<uint8_t>& bytes, DecodeContext& context) {
  const std::string& name = context.name();
  const BmpHeader header = readHeader(bytes, name);
  context.facts().depth = storedForm(header);
  if (header.width == 0 || header.height == 0) throw malformed(name, "its width or height is 0");
  checkFields(header, name);
  context.checkSize(header.width, header.height);
  checkHeldBytes(header, bytes.size(), name);
  if (context.frameWanted() > 0) {
    throw Failure(ExitStatus::unsupported,
                  name + ": a BMP holds one picture, there is no frame " + std::to_string(context.frameWanted()));
  }
  const PixbufLibrary& library = pixbufLibrary();
  if (!library.loaded) {
    throw Failure(ExitStatus::unsupported,
                  name + ": BMP needs gdk-pixbuf, which cannot be opened (" + library.error + ")");
  }
  context.begin(uint32_t(header.width), uint32_t(header.height));
  Loading loading(library);
  if (!loading.start())
    throw Failure(ExitStatus::unsupported, name + ": BMP needs gdk-pixbuf's BMP loader (" + loading.why() + ")");
  for (size_t at = 0; at < bytes.size(); at += kPieceBytes) {
    if (!loading.write(bytes.data() + at, std::min(kPieceBytes, bytes.size() - at)))
      throw malformed(name, loading.why());
    context.rowsDone(
        uint32_t(header.height * (at + kPieceBytes < bytes.size() ? at + kPieceBytes : bytes.size()) / bytes.size()));
  }
  if (!loading.close()) throw malformed(name, loading.why());
  const GdkPixbuf* pixbuf = loading.pixbuf();
  if (pixbuf == nullptr) throw malformed(name, loading.why());
  return copyPixels(library, pixbuf);
}

}  // namespace cli
