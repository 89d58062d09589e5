// TIFF through libtiff, from memory: any page (--frame N), every photometric kind libtiff's RGBA
// interface reads, a band of rows at a time so that the bar moves and Ctrl-C stops between
// bands. Errors reach the handler of this handle only, so decodes on several threads keep their
// messages apart; a damaged file cannot make libtiff ask for more than kLargestBlock at once.
//
// libtiff decodes a strip (or a row of tiles) from its start for every call that needs any of
// its rows, so a band is made of whole strips or tile rows: each is decoded once, where bands of
// a fixed height would decode a tall strip over and over (a picture in one strip, as many
// programs write it, in time growing with the square of its height). A band comes back in the
// orientation asked for within itself only: for a file stored bottom up, the band of stored rows
// from y is the picture's band that ends y rows above its bottom. Orientations 5 to 8 exchange
// rows and columns, which that interface does not do: their rows are read as stored and turned
// upright afterwards, as a JPEG's EXIF orientation is (TIFF's codes are the same).
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/cli/exit_status.h"
#include "host/cli/picture_reader.h"
#include "host/picture/orientation.h"

namespace cli {
namespace {

constexpr tmsize_t kLargestBlock = tmsize_t(256) << 20;
constexpr uint32_t kBandRows = 64;

struct MemoryFile {
  const std::vector<uint8_t>* bytes;
  toff_t position;
  std::string message;  // libtiff's first error
};

MemoryFile& fileOf(thandle_t handle) { return *static_cast<MemoryFile*>(static_cast<void*>(handle)); }

extern "C" tmsize_t readTiffMemory(thandle_t handle, void* buffer, tmsize_t size) {
  MemoryFile& file = fileOf(handle);
  const toff_t available = file.position < file.bytes->size() ? file.bytes->size() - file.position : 0;
  const toff_t n = toff_t(size) < available ? toff_t(size) : available;
  std::memcpy(buffer, file.bytes->data() + file.position, size_t(n));
  file.position += n;
  return tmsize_t(n);
}

extern "C" tmsize_t writeNothing(thandle_t, void*, tmsize_t) { return 0; }

extern "C" toff_t seekTiffMemory(thandle_t handle, toff_t offset, int whence) {
  MemoryFile& file = fileOf(handle);
  const toff_t base = whence == SEEK_CUR ? file.position : whence == SEEK_END ? file.bytes->size() : 0;
  file.position = base + offset;
  return file.position;
}

extern "C" int closeNothing(thandle_t) { return 0; }
extern "C" toff_t sizeOfTiffMemory(thandle_t handle) { return fileOf(handle).bytes->size(); }
extern "C" int mapNothing(thandle_t, void**, toff_t*) { return 0; }
extern "C" void unmapNothing(thandle_t, void*, toff_t) {}

extern "C" int keepTiffError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
  MemoryFile& file = *static_cast<MemoryFile*>(user);
  if (file.message.empty()) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    file.message = text;
  }
  return 1;
}

extern "C" int ignoreTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

Failure malformed(const std::string& name, const std::string& why) {
  return Failure(ExitStatus::notWellFormed,
                 name + ": not a well-formed TIFF file (" + (why.empty() ? "libtiff refused it" : why) + ")");
}

std::string storedForm(TIFF* tiff) {
  uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISBLACK;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  const std::string depth = std::to_string(bits) + "-bit ";
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK: return depth + (bits == 1 ? "bilevel" : samples > 1 ? "gray and alpha" : "gray");
    case PHOTOMETRIC_PALETTE: return depth + "palette";
    case PHOTOMETRIC_RGB: return depth + (samples > 3 ? "RGBA" : "RGB");
    case PHOTOMETRIC_SEPARATED: return depth + "CMYK";
    case PHOTOMETRIC_YCBCR: return depth + "YCbCr";
    default: return depth + "samples";
  }
}

// libtiff's RGBA pixels (A, B, G, R from the most significant byte down) as bytes R, G, B, A,
// in place (out may be pixels' own bytes: each pixel is read whole before its bytes are written).
// libtiff hands colours multiplied by their alpha; the picture keeps them as they are seen.
void toBytes(const uint32_t* pixels, size_t count, uint8_t* out) {
  for (size_t i = 0; i < count; ++i, out += 4) {
    const uint32_t p = pixels[i];
    const uint32_t alpha = TIFFGetA(p);
    const auto unmultiplied = [alpha](uint32_t value) {
      if (alpha == 255 || alpha == 0) return uint8_t(value);
      return uint8_t(std::min<uint32_t>(255, (value * 255 + alpha / 2) / alpha));
    };
    out[0] = unmultiplied(TIFFGetR(p));
    out[1] = unmultiplied(TIFFGetG(p));
    out[2] = unmultiplied(TIFFGetB(p));
    out[3] = uint8_t(alpha);
  }
}

// At least kBandRows rows (the whole picture at most), in whole strips or rows of tiles.
uint32_t bandRows(TIFF* tiff, uint32_t height) {
  uint32_t unit = 0;
  if (TIFFIsTiled(tiff)) {
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &unit);
  } else {
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &unit);
  }
  const uint64_t whole = unit == 0 ? kBandRows : (uint64_t(kBandRows) + unit - 1) / unit * unit;
  return uint32_t(std::max<uint64_t>(1, std::min<uint64_t>(whole, height)));
}

Picture readPage(TIFF* tiff, MemoryFile& file, DecodeContext& context) {
  char why[1024] = {};
  if (!TIFFRGBAImageOK(tiff, why)) {
    throw Failure(ExitStatus::unsupported, context.name() + ": this kind of TIFF is not supported (" + why + ")");
  }
  TIFFRGBAImage image{};
  if (!TIFFRGBAImageBegin(&image, tiff, 0, why))
    throw malformed(context.name(), file.message.empty() ? why : file.message);
  struct ImageEnd {
    TIFFRGBAImage* image;
    ~ImageEnd() { TIFFRGBAImageEnd(image); }
  } end{&image};
  // Asked for in the file's own orientation, libtiff gives the rows as stored.
  const bool exchanged = picture::exchangesSides(image.orientation);
  image.req_orientation = exchanged ? image.orientation : ORIENTATION_TOPLEFT;
  const bool bottomUp = image.orientation == ORIENTATION_BOTRIGHT || image.orientation == ORIENTATION_BOTLEFT;
  context.begin(image.width, image.height);
  Picture picture(image.width, image.height);
  const uint32_t band = bandRows(tiff, image.height);
  for (uint32_t y = 0; y < image.height; y += band) {
    const uint32_t rows = std::min(band, image.height - y);
    const uint32_t top = bottomUp ? image.height - y - rows : y;
    // libtiff's pixels take the picture's bytes and are turned into its form where they lie.
    uint8_t* bytes = picture.rgba.data() + size_t(top) * image.width * 4;
    auto* pixels = reinterpret_cast<uint32_t*>(bytes);
    image.row_offset = int(y);
    image.col_offset = 0;
    if (!TIFFRGBAImageGet(&image, pixels, image.width, rows)) throw malformed(context.name(), file.message);
    toBytes(pixels, size_t(image.width) * rows, bytes);
    context.rowsDone(y + rows);
  }
  if (!file.message.empty()) throw malformed(context.name(), file.message);
  if (!exchanged) return picture;
  Picture upright(picture.height, picture.width);
  picture::turnUpright(viewOf(picture), image.orientation, upright.rgba.data());
  return upright;
}

}  // namespace

Picture decodeTiff(const std::vector<uint8_t>& bytes, DecodeContext& context) {
  MemoryFile file{&bytes, 0, ""};
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
  if (!options) throw std::bad_alloc();
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kLargestBlock);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepTiffError, &file);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignoreTiffWarning, &file);
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt(context.name().c_str(), "rm", &file, readTiffMemory,
                                                           writeNothing, seekTiffMemory, closeNothing, sizeOfTiffMemory,
                                                           mapNothing, unmapNothing, options.get()));
  if (!tiff) throw malformed(context.name(), file.message);
  const tdir_t pages = TIFFNumberOfDirectories(tiff.get());
  const uint32_t wanted = context.frameWanted() < 0 ? 0 : uint32_t(context.frameWanted());
  if (wanted >= pages) {
    throw Failure(ExitStatus::unsupported, context.name() + ": the TIFF has " + std::to_string(pages) +
                                               (pages == 1 ? " page" : " pages") + ", there is no page " +
                                               std::to_string(wanted));
  }
  if (!TIFFSetDirectory(tiff.get(), tdir_t(wanted))) throw malformed(context.name(), file.message);
  uint32_t width = 0, height = 0;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  context.checkSize(width, height);
  context.facts().depth = storedForm(tiff.get());
  context.facts().frames = uint32_t(pages);
  context.facts().frame = wanted;
  return readPage(tiff.get(), file, context);
}

}  // namespace cli
