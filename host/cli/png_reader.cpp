// PNG through libpng, to RGBA with the colours browsers show: the samples as stored (palette,
// gray and transparency expanded; 16-bit samples cut to their high byte, as browsers do), then
// converted to sRGB with lcms2 as the colour chunks say: an embedded ICC profile (iCCP), else a
// gAMA power curve with the primaries of a cHRM, or sRGB's without one (where a gAMA alone near
// sRGB's own 1/2.2 is taken for sRGB). Without a colour chunk, with an sRGB one or with a cHRM
// alone, the samples are sRGB whatever their depth. Read for a conversion that scales the picture
// down far, the rows, each in its colours, go to a picture::Intake as they come, which surveys
// and reduces them: the whole picture is never held (an interlaced one is, for its passes).
// The image data of the common kind (8-bit, not interlaced, no tRNS) is read without libpng, by
// PlainPngData, and given to the same places; a fault found in it reads the file again through
// libpng, which gives the verdict. libpng reports fatal errors by calling back; the callback jumps back to the decode
// with longjmp, so the decode keeps every object that lives across the jump in the caller's PngJob.
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "host/cli/colour_profile.h"
#include "host/cli/exit_status.h"
#include "host/cli/picture_reader.h"
#include "host/cli/png_image_data.h"

namespace cli {
namespace {

// The stored form, from the header chunk that libpng has checked: its bit depth at
// byte 24 and colour type at byte 25.
std::string storedForm(ByteView bytes) {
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

uint32_t bigEndian(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The colour chunks of a PNG, found by walking its chunks up to the image data.
struct ColourChunks {
  bool srgb = false;
  std::vector<uint8_t> profile;  // the iCCP profile, inflated; empty without one
  uint32_t gamma = 0;            // gAMA's file gamma times 100000, 0: none
  // cHRM's white x, y, then red, green and blue x, y; sRGB's without one.
  bool chroma = false;
  double chromaticities[8] = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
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

ColourChunks colourChunks(ByteView bytes) {
  ColourChunks chunks;
  size_t at = 8;
  while (at + 12 <= bytes.size()) {
    const uint32_t length = bigEndian(&bytes[at]);
    if (length > bytes.size() - at - 12) break;
    const uint8_t* type = &bytes[at + 4];
    const uint8_t* data = &bytes[at + 8];
    if (std::memcmp(type, "IDAT", 4) == 0) break;
    if (std::memcmp(type, "sRGB", 4) == 0) chunks.srgb = true;
    if (std::memcmp(type, "gAMA", 4) == 0 && length == 4) chunks.gamma = bigEndian(data);
    if (std::memcmp(type, "cHRM", 4) == 0 && length == 32) {
      chunks.chroma = true;
      for (int i = 0; i < 8; ++i) chunks.chromaticities[i] = bigEndian(data + 4 * i) / 100000.0;
    }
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

// A gamma within 5 % of sRGB's 1/2.2 is taken for sRGB, as libpng and browsers take it.
bool gammaIsSrgb(uint32_t gamma) { return std::fabs(gamma / 100000.0 * 2.2 - 1.0) < 0.05; }

// The conversion of the stored samples to sRGB that the colour chunks ask for.
ColourConversion coloursOf(const ColourChunks& chunks) {
  if (chunks.srgb) return ColourConversion::toSrgb({});
  if (!chunks.profile.empty()) {
    ColourConversion profile = ColourConversion::toSrgb(chunks.profile);
    if (profile.converts()) return profile;
  }
  // A gAMA alone near sRGB's own gamma is sRGB; with a cHRM it is the power curve it says.
  if (chunks.gamma == 0 || (!chunks.chroma && gammaIsSrgb(chunks.gamma))) return ColourConversion::toSrgb({});
  return ColourConversion::fromChromaticities(chunks.gamma / 100000.0, chunks.chromaticities);
}

struct PngJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  const ByteView* bytes = nullptr;
  size_t at = 0;  // the next byte libpng reads
  char message[200] = {};
  std::vector<png_bytep> rows;  // of an interlaced picture, read whole
  const ColourConversion* colours = nullptr;
  // Read for a strong reduction: the rows go through one row's buffer to the intake.
  std::optional<picture::Intake> intake;
  std::vector<uint8_t> row;
  // The image data of the plain kind, read without libpng; none for any other.
  std::optional<PlainPngData> plain;
};

PngJob& jobOf(png_structp png) { return *static_cast<PngJob*>(png_get_error_ptr(png)); }

extern "C" void jumpOnPngError(png_structp png, png_const_charp message) {
  PngJob& job = jobOf(png);
  std::snprintf(job.message, sizeof job.message, "%s", message);
  png_longjmp(png, 1);
}

extern "C" void ignorePngWarning(png_structp, png_const_charp) {}

extern "C" void readPngBytes(png_structp png, png_bytep out, png_size_t size) {
  PngJob& job = *static_cast<PngJob*>(png_get_io_ptr(png));
  if (size > job.bytes->size() - job.at) png_error(png, "the file ends early");
  std::memcpy(out, job.bytes->data() + job.at, size);
  job.at += size;
}

// libpng's transformations to 8-bit RGBA of the stored samples, without any colour conversion.
void askForRgba(png_structp png, png_infop info) {
  png_set_expand(png);  // palette to RGB, gray below 8 bits to 8, tRNS to alpha
  if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
  if ((png_get_color_type(png, info) & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);  // for pictures without alpha
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
}

// The signature and the chunks up to the image data. libpng has then read the first IDAT
// chunk's length and type.
bool readInfo(PngJob* job) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  png_set_read_fn(job->png, job, readPngBytes);
  png_read_info(job->png, job->info);
  return true;
}

bool askForRows(PngJob* job) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  askForRgba(job->png, job->info);
  if (png_get_rowbytes(job->png, job->info) != size_t(png_get_image_width(job->png, job->info)) * 4) {
    png_error(job->png, "unexpected row size");
  }
  return true;
}

// Below this many bytes of stored rows libpng's inflating takes less time than opening ISA-L.
constexpr uint64_t kLeastPlainData = 256u << 10;

// The image data when it is of the plain kind: 8-bit samples, not interlaced, nothing for
// png_set_expand to do, and enough of it to be worth opening ISA-L.
std::optional<PlainPngData> plainData(const PngJob& job) {
  png_structp png = job.png;
  png_infop info = job.info;
  const uint64_t stored = uint64_t(png_get_rowbytes(png, info)) * png_get_image_height(png, info);
  if (png_get_bit_depth(png, info) != 8 || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE ||
      png_get_valid(png, info, PNG_INFO_tRNS) != 0 || job.at < 8 || stored < kLeastPlainData) {
    return std::nullopt;
  }
  unsigned channels = 0;
  switch (png_get_color_type(png, info)) {
    case PNG_COLOR_TYPE_GRAY: channels = 1; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
    case PNG_COLOR_TYPE_RGB: channels = 3; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: channels = 4; break;
    default: return std::nullopt;
  }
  if (std::memcmp(job.bytes->data() + job.at - 4, "IDAT", 4) != 0) return std::nullopt;
  return PlainPngData::find(*job.bytes, job.at - 8, png_get_image_width(png, info), png_get_image_height(png, info),
                            channels);
}

// Each row in its colours into the intake, through two rows' buffers (a row and the one above).
class IntakeRows final : public PngRowSink {
 public:
  IntakeRows(PngJob* job, uint32_t width, DecodeContext* context) : job_(job), context_(context) {
    for (std::vector<uint8_t>& buffer : buffers_) buffer.resize(size_t(width) * 4);
    job_->row.resize(size_t(width) * 4);
  }
  uint8_t* place(uint32_t y) override { return buffers_[y & 1].data(); }
  void done(uint32_t y) override {
    const std::vector<uint8_t>& stored = buffers_[y & 1];
    if (job_->colours->converts()) {
      std::memcpy(job_->row.data(), stored.data(), stored.size());
      job_->colours->apply(job_->row.data(), stored.size() / 4);
      job_->intake->add(job_->row.data());
    } else {
      job_->intake->add(stored.data());
    }
    if ((y & 15) == 15) context_->rowsDone(y + 1);
  }

 private:
  PngJob* job_;
  DecodeContext* context_;
  std::vector<uint8_t> buffers_[2];
};

// Each row into the whole picture (its colours converted once it is whole).
class PictureRows final : public PngRowSink {
 public:
  PictureRows(Picture* picture, DecodeContext* context) : picture_(picture), context_(context) {}
  uint8_t* place(uint32_t y) override { return picture_->rgba.data() + size_t(y) * picture_->width * 4; }
  void done(uint32_t y) override {
    if ((y & 15) == 15) context_->rowsDone(y + 1);
  }

 private:
  Picture* picture_;
  DecodeContext* context_;
};

// Each row in its colours, into the intake.
void readIntoIntake(PngJob* job, uint32_t width, uint32_t height, DecodeContext* context) {
  job->row.resize(size_t(width) * 4);
  for (uint32_t y = 0; y < height; ++y) {
    png_read_row(job->png, job->row.data(), nullptr);
    job->colours->apply(job->row.data(), width);
    job->intake->add(job->row.data());
    if ((y & 15) == 15) context->rowsDone(y + 1);
  }
}

// The rows and the chunks after them through libpng.
bool readRows(PngJob* job, Picture* picture, DecodeContext* context) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  const uint32_t width = png_get_image_width(job->png, job->info), height = png_get_image_height(job->png, job->info);
  const bool interlaced = png_get_interlace_type(job->png, job->info) != PNG_INTERLACE_NONE;
  if (job->intake && !interlaced) {
    readIntoIntake(job, width, height, context);
  } else {
    *picture = Picture(width, height);
    if (interlaced) {
      job->rows.resize(height);
      for (uint32_t y = 0; y < height; ++y) job->rows[y] = picture->rgba.data() + size_t(y) * width * 4;
      png_read_image(job->png, job->rows.data());
    } else {
      for (uint32_t y = 0; y < height; ++y) {
        png_read_row(job->png, picture->rgba.data() + size_t(y) * width * 4, nullptr);
        if ((y & 15) == 15) context->rowsDone(y + 1);
      }
    }
  }
  png_read_end(job->png, nullptr);
  return true;
}

enum class Outcome { read, refused, faultInPlainData };

// Everything after the signature check. A Failure thrown here (the limit, a stop) passes through
// no libpng frame; the caller destroys libpng's state.
Outcome readPixels(PngJob* job, Picture* picture, DecodeContext* context, bool plainAllowed) {
  if (!readInfo(job)) return Outcome::refused;
  const uint32_t width = png_get_image_width(job->png, job->info), height = png_get_image_height(job->png, job->info);
  context->begin(width, height);
  if (plainAllowed) job->plain = plainData(*job);  // of the header as stored, before the transformations
  if (!askForRows(job)) return Outcome::refused;
  const picture::Settings* preparation = context->preparation();
  const picture::Size full{width, height};
  const picture::Size block = preparation != nullptr ? picture::intakeBlock(full, *preparation) : picture::Size{1, 1};
  if (picture::reducesBy(block)) job->intake.emplace(full, block, *preparation);
  if (!job->plain) return readRows(job, picture, context) ? Outcome::read : Outcome::refused;
  bool read = false;
  if (job->intake) {
    IntakeRows rows(job, width, context);
    read = job->plain->read(rows);
  } else {
    *picture = Picture(width, height);
    PictureRows rows(picture, context);
    read = job->plain->read(rows);
  }
  return read ? Outcome::read : Outcome::faultInPlainData;
}

Outcome decodeInto(PngJob* job, Picture* picture, DecodeContext* context, bool plainAllowed) {
  job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, jumpOnPngError, ignorePngWarning);
  if (job->png == nullptr) throw std::bad_alloc();
  job->info = png_create_info_struct(job->png);
  Outcome outcome = Outcome::refused;
  try {
    if (job->info != nullptr) outcome = readPixels(job, picture, context, plainAllowed);
  } catch (...) {
    png_destroy_read_struct(&job->png, &job->info, nullptr);
    throw;
  }
  png_destroy_read_struct(&job->png, &job->info, nullptr);
  return outcome;
}

// The plain image data read fast; at a fault found in it, the whole file again through libpng,
// which says what it makes of the fault.
bool decodeWithFallback(PngJob* job, Picture* picture, DecodeContext* context) {
  const Outcome outcome = decodeInto(job, picture, context, true);
  if (outcome != Outcome::faultInPlainData) return outcome == Outcome::read;
  job->at = 0;
  job->intake.reset();
  job->plain.reset();
  return decodeInto(job, picture, context, false) == Outcome::read;
}

}  // namespace

Picture decodePng(ByteView bytes, DecodeContext& context) {
  const ColourConversion colours = coloursOf(colourChunks(bytes));
  PngJob job;
  job.bytes = &bytes;
  job.colours = &colours;
  Picture picture;
  if (!decodeWithFallback(&job, &picture, &context)) {
    throw Failure(ExitStatus::notWellFormed, context.name() + ": not a well-formed PNG file (" + job.message + ")");
  }
  context.facts().depth = storedForm(bytes);  // the header is well-formed
  // A picture read whole (the rows of an intake are converted one by one).
  colours.apply(picture.rgba.data(), picture.pixelCount());
  if (!job.intake) return picture;
  // An interlaced picture is whole only after its last pass: it goes to the intake from memory.
  for (uint32_t y = 0; y < picture.height; ++y) job.intake->add(picture.rgba.data() + size_t(y) * picture.width * 4);
  context.noteShrunk(job.intake->shrunk());
  return pictureOf(job.intake->takeReduced());
}

}  // namespace cli
