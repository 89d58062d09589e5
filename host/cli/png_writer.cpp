#include "host/cli/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <new>

#include "host/cli/exit_status.h"
#include "host/cli/picture_ops.h"

namespace cli {
namespace {

// How the rows are stored; each form decodes to the picture's own RGBA pixels.
enum class Layout { blackAndWhite, twoEntryPalette, rgb, rgba };

constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kWhite{255, 255, 255, 255};

// Everything a write uses, made before libpng's error handling can jump back into writeRows,
// which therefore holds no object of its own that needs destroying.
struct PngJob {
  const Picture* picture = nullptr;
  uint32_t factor = 1;
  uint32_t width = 0;  // of the PNG
  uint32_t height = 0;
  Layout layout = Layout::rgb;
  Rgba colours[2] = {};  // one-bit layouts: the colour of bit 0, then of bit 1
  std::vector<uint8_t> row;
  std::vector<uint8_t> bytes;
  char message[64] = {};  // libpng's reason, cut as its simplified interface cuts it
  bool outOfMemory = false;
};

PngJob& jobOf(png_structp png) { return *static_cast<PngJob*>(png_get_error_ptr(png)); }

extern "C" void stopOnError(png_structp png, png_const_charp message) {
  PngJob& job = jobOf(png);
  std::strncpy(job.message, message, sizeof job.message - 1);
  png_longjmp(png, 1);
}

extern "C" void ignoreWarning(png_structp, png_const_charp) {}

extern "C" void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  PngJob& job = *static_cast<PngJob*>(png_get_io_ptr(png));
  try {
    job.bytes.insert(job.bytes.end(), data, data + length);
  } catch (const std::bad_alloc&) {
    job.outOfMemory = true;
    png_error(png, "out of memory");
  }
}

extern "C" void flushNothing(png_structp) {}

uint32_t wordOf(const uint8_t* bytes) {
  uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Bit 1 for a pixel of colours[1], most significant bit first; the row's last byte is padded with 0.
void packBits(const PngJob& job, const uint8_t* source, uint8_t* out) {
  const uint8_t bytes[4] = {job.colours[1].r, job.colours[1].g, job.colours[1].b, job.colours[1].a};
  const uint32_t one = wordOf(bytes);
  std::memset(out, 0, (size_t(job.width) + 7) / 8);
  uint32_t x = 0;
  for (uint32_t from = 0; from < job.picture->width; ++from) {
    const uint32_t bit = uint32_t(wordOf(source + 4 * size_t(from)) == one);
    for (uint32_t k = 0; k < job.factor; ++k, ++x) out[x / 8] |= uint8_t(bit << (7 - x % 8));
  }
}

void copyPixels(const PngJob& job, const uint8_t* source, uint8_t* out, size_t channels) {
  for (uint32_t from = 0; from < job.picture->width; ++from) {
    for (uint32_t k = 0; k < job.factor; ++k, out += channels) std::memcpy(out, source + 4 * size_t(from), channels);
  }
}

// Row y of the PNG: the picture's own row when it is stored as it is, else the job's row buffer.
// Never inlined into writeRows: locals of a function that calls setjmp may be lost by the jump.
[[gnu::noinline]] const uint8_t* rowOf(PngJob& job, uint32_t y) {
  const uint8_t* source = job.picture->rgba.data() + size_t(y / job.factor) * job.picture->width * 4;
  switch (job.layout) {
    case Layout::blackAndWhite:
    case Layout::twoEntryPalette: packBits(job, source, job.row.data()); break;
    case Layout::rgb: copyPixels(job, source, job.row.data(), 3); break;
    case Layout::rgba:
      if (job.factor == 1) return source;
      copyPixels(job, source, job.row.data(), 4);
      break;
  }
  return job.row.data();
}

void describe(png_structp png, png_infop info, const PngJob& job) {
  switch (job.layout) {
    case Layout::blackAndWhite:
      png_set_IHDR(png, info, job.width, job.height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                   PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      break;
    case Layout::twoEntryPalette: {
      png_set_IHDR(png, info, job.width, job.height, 1, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                   PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      png_color entries[2];
      png_byte alphas[2];
      for (int i = 0; i < 2; ++i) {
        entries[i] = {job.colours[i].r, job.colours[i].g, job.colours[i].b};
        alphas[i] = job.colours[i].a;
      }
      png_set_PLTE(png, info, entries, 2);
      if (alphas[0] != 255 || alphas[1] != 255) png_set_tRNS(png, info, alphas, 2, nullptr);
      break;
    }
    case Layout::rgb:
    case Layout::rgba:
      png_set_IHDR(png, info, job.width, job.height, 8,
                   job.layout == Layout::rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                   PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      break;
  }
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  // One fixed filter and zlib's run-length strategy: a small fraction of the time of trying every
  // filter on every row with the default deflate, for a few percent more bytes on photos. The up
  // filter turns the repeated rows of an enlarged picture into zeros; Paeth suits colour best.
  const bool oneBit = job.layout == Layout::blackAndWhite || job.layout == Layout::twoEntryPalette;
  png_set_filter(png, PNG_FILTER_TYPE_BASE, oneBit ? PNG_FILTER_UP : PNG_FILTER_PAETH);
  png_set_compression_strategy(png, Z_RLE);
  png_set_compression_buffer_size(png, 1 << 16);
}

// Answers false when libpng stopped with an error (job.message says why).
bool writeRows(PngJob* job) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, stopOnError, ignoreWarning);
  if (png == nullptr) {
    job->outOfMemory = true;
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  if (info == nullptr) {
    job->outOfMemory = true;
    png_error(png, "out of memory");
  }
  png_set_write_fn(png, job, appendBytes, flushNothing);
  describe(png, info, *job);
  png_write_info(png, info);
  for (uint32_t y = 0; y < job->height; ++y) png_write_row(png, rowOf(*job, y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

Failure refused(const std::string& name, const char* why) {
  return Failure(ExitStatus::internal, name + ": the PNG could not be made (" + why + ")");
}

// The sizes the RGB or RGBA rows of the picture must keep within, as libpng checks them.
void checkSize(const PngJob& job, bool opaque, const std::string& name) {
  const uint32_t channels = opaque ? 3 : 4;
  if (job.width > 0x7fffffffU / channels) throw refused(name, "image row stride too large");
  const uint32_t rowComponents = job.width * channels;
  if (rowComponents != 0 && job.height > 0xffffffffU / rowComponents) throw refused(name, "memory image too large");
}

void chooseLayout(PngJob& job, const Picture& picture, bool opaque) {
  const FewColours few = exactColours(picture);
  if (few.count == 1 || few.count == 2) {
    job.colours[0] = few.colours[0];
    job.colours[1] = few.colours[few.count - 1];
    const bool blackAndWhite = few.count == 2 && ((job.colours[0] == kBlack && job.colours[1] == kWhite) ||
                                                  (job.colours[0] == kWhite && job.colours[1] == kBlack));
    if (blackAndWhite) {
      job.colours[0] = kBlack;
      job.colours[1] = kWhite;
    }
    job.layout = blackAndWhite ? Layout::blackAndWhite : Layout::twoEntryPalette;
    job.row.resize((size_t(job.width) + 7) / 8);
    return;
  }
  job.layout = opaque ? Layout::rgb : Layout::rgba;
  job.row.resize(size_t(job.width) * (opaque ? 3 : 4));
}

}  // namespace

std::vector<uint8_t> encodePng(const Picture& picture, uint32_t factor, const std::string& name) {
  PngJob job;
  job.picture = &picture;
  job.factor = factor;
  job.width = picture.width * factor;
  job.height = picture.height * factor;
  const bool opaque = isOpaque(picture);
  checkSize(job, opaque, name);
  chooseLayout(job, picture, opaque);
  const bool written = writeRows(&job);
  if (job.outOfMemory) throw std::bad_alloc();
  if (!written) throw refused(name, job.message);
  return std::move(job.bytes);
}

}  // namespace cli
