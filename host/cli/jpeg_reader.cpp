// JPEG through libjpeg-turbo, to RGBA with the colours and the way up a browser shows: gray and
// colour pictures straight, CMYK ones (Adobe's inverted form too) converted, an embedded ICC
// profile applied with lcms2, and the EXIF orientation (read with libexif) turned upright.
//
// Read for a conversion that scales the picture down far, a picture of half a megapixel or more
// is shrunk on load: libjpeg-turbo decodes it at 1/2, 1/4 or 1/8 of its size straight from the
// DCT blocks (at 1/8 each pixel is a block's mean), as far as leaves at least twice the scaled
// size, and the rows it gives, in their colours, go through the block reduction of host/picture
// as they come. Only the file, a few rows and the small picture are held.
//
// libjpeg reports fatal errors by calling back; the callback jumps back to the decode with
// longjmp, so the decode keeps every object that lives across the jump in the caller's JpegJob
// and holds no C++ object of its own.
//
// Every scan of a progressive (or multi-scan) JPEG passes over all of the picture's blocks, even
// an empty one of a few bytes, so a small file of thousands of scans would take minutes to read.
// Encoders write about ten (libjpeg 6 to 18); beyond kMostScans the file is refused, as libtiff
// refuses a JPEG-compressed strip.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>
#include <libexif/exif-data.h>

#include "host/cli/colour_profile.h"
#include "host/cli/exit_status.h"
#include "host/cli/picture_reader.h"
#include "host/picture/orientation.h"

namespace cli {
namespace {

enum class JpegOutcome { decoded, malformed, tooManyScans };

constexpr int kMostScans = 100;

struct JpegJob {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progress{};
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
  bool truncated = false;
  bool tooManyScans = false;
  // Found in the header's markers.
  std::vector<uint8_t> profile;  // the ICC profile, or empty
  int orientation = 1;           // EXIF
  bool cmyk = false;
  bool invertedCmyk = false;  // Adobe's programs store 255 for no ink
  // Shrunk on load: the DCT's scale (1, 2, 4 or 8), the reduction of the rows it gives, and
  // the stored picture's size the shrink is reckoned on.
  unsigned int scale = 1;
  std::optional<picture::RowReducer> reducer;  // when the DCT's scale leaves rows to reduce
  picture::Image scaled;                       // else the rows as the DCT's scale gives them
  std::optional<ColourConversion> colours;
  std::vector<uint8_t> row;
  picture::Size stored;
  picture::Size rowBlock{1, 1};
};

JpegJob& jobOf(j_common_ptr info) { return *reinterpret_cast<JpegJob*>(info->client_data); }

extern "C" void jumpOnError(j_common_ptr info) {
  JpegJob& job = jobOf(info);
  (*info->err->format_message)(info, job.message);
  longjmp(job.jump, 1);
}

// Warnings are kept quiet; only data that ends early counts against the file (libjpeg would
// fill the missing rows with gray).
extern "C" void noteWarning(j_common_ptr info, int level) {
  if (level >= 0) return;
  JpegJob& job = jobOf(info);
  if (info->err->msg_code == JWRN_JPEG_EOF && !job.truncated) {
    job.truncated = true;
    (*info->err->format_message)(info, job.message);
  }
}

// Called as libjpeg reads the file, a row of blocks at a time.
extern "C" void limitScans(j_common_ptr info) {
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= kMostScans) return;
  JpegJob& job = jobOf(info);
  job.tooManyScans = true;
  longjmp(job.jump, 1);
}

std::string storedForm(const jpeg_decompress_struct& info) {
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE: return "8-bit gray";
    case JCS_RGB:
    case JCS_YCbCr: return "8-bit colour";
    case JCS_CMYK:
    case JCS_YCCK: return "8-bit CMYK";
    default: return "";
  }
}

// The orientation in an APP1 marker of EXIF data, or 1.
int orientationIn(const jpeg_marker_struct* marker) {
  if (marker->data_length < 6 || std::memcmp(marker->data, "Exif\0\0", 6) != 0) return 1;
  ExifData* exif = exif_data_new_from_data(marker->data, marker->data_length);
  if (exif == nullptr) return 1;
  int orientation = 1;
  if (ExifEntry* entry = exif_data_get_entry(exif, EXIF_TAG_ORIENTATION)) {
    if (entry->format == EXIF_FORMAT_SHORT && entry->components >= 1) {
      orientation = exif_get_short(entry->data, exif_data_get_byte_order(exif));
    }
  }
  exif_data_unref(exif);
  return orientation;
}

// What the header's markers say about colours and orientation.
void readMarkers(JpegJob* job) {
  jpeg_decompress_struct& info = job->info;
  job->cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  job->invertedCmyk = job->cmyk && info.saw_Adobe_marker;
  JOCTET* profile = nullptr;
  unsigned int length = 0;
  if (jpeg_read_icc_profile(&info, &profile, &length) && profile != nullptr) {
    job->profile.assign(profile, profile + length);
  }
  std::free(profile);
  for (const jpeg_marker_struct* marker = info.marker_list; marker != nullptr; marker = marker->next) {
    if (marker->marker == JPEG_APP0 + 1) {
      const int orientation = orientationIn(marker);
      if (orientation != 1) job->orientation = orientation;
    }
  }
}

// The largest of libjpeg's scales 1/2, 1/4 and 1/8 within the block each way, or 1.
unsigned int dctScaleWithin(picture::Size block) {
  const uint32_t most = std::min(block.width, block.height);
  return most >= 8 ? 8 : most >= 4 ? 4 : most >= 2 ? 2 : 1;
}

// A picture smaller than this is decoded whole: it takes a few milliseconds, and the pixels are
// then those a browser decodes (the page scales them from there, as the command then does).
constexpr uint64_t kLeastShrunkPixels = uint64_t(1) << 19;

// How far the picture is shrunk on load for the preparation it is read for: the DCT's scale and
// the reduction of its rows, both for the picture as stored (the scaled size is upright).
void planShrink(JpegJob* job, const picture::Settings& settings) {
  job->stored = {job->info.image_width, job->info.image_height};
  if (uint64_t(job->stored.width) * job->stored.height < kLeastShrunkPixels) return;
  const std::optional<picture::Size> upright =
      picture::scaledSizeFor(picture::uprightSize(job->stored, job->orientation), settings);
  if (!upright) return;
  const picture::Size scaled =
      picture::exchangesSides(job->orientation) ? picture::Size{upright->height, upright->width} : *upright;
  job->scale = dctScaleWithin(picture::boxBlock(job->stored, scaled));
  job->info.scale_num = 1;
  job->info.scale_denom = job->scale;
  jpeg_calc_output_dimensions(&job->info);
  job->rowBlock = picture::boxBlock({job->info.output_width, job->info.output_height}, scaled);
}

bool shrinks(const JpegJob& job) { return job.scale > 1 || picture::reducesBy(job.rowBlock); }

// Each row in its colours, into the reduction, or straight into the picture when the DCT's
// scale was all the shrink (the rows are opaque, so a reduction by 1 x 1 would copy them).
void readShrunkRows(JpegJob* job, DecodeContext* context) {
  const uint32_t width = job->info.output_width;
  const bool reduced = picture::reducesBy(job->rowBlock);
  if (reduced) {
    job->reducer.emplace(picture::Size{width, job->info.output_height}, job->rowBlock);
    job->row.resize(size_t(width) * 4);
  } else {
    job->scaled = picture::Image(width, job->info.output_height);
  }
  job->colours.emplace(job->cmyk ? ColourConversion::fromCmyk(job->profile, job->invertedCmyk)
                                 : ColourConversion::toSrgb(job->profile));
  while (job->info.output_scanline < job->info.output_height) {
    JSAMPROW row = reduced ? job->row.data() : job->scaled.pixel(0, job->info.output_scanline);
    jpeg_read_scanlines(&job->info, &row, 1);
    job->colours->apply(row, width);
    if (reduced) job->reducer->add(row);
    if ((job->info.output_scanline & 15) == 0) context->rowsDone(job->info.output_scanline);
  }
}

// Everything between the header and the end; the picture is sized once the header checked out
// against the pixel limit. A Failure thrown here (the limit, a stop) passes through no libjpeg
// frame, and the caller destroys the decompressor.
JpegOutcome readPixels(JpegJob* job, Picture* picture, DecodeContext* context) {
  // CMYK is read into the picture's four bytes a pixel as it is, and converted afterwards.
  job->info.out_color_space = job->cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  if (context->preparation() != nullptr) planShrink(job, *context->preparation());
  context->checkSize(job->info.image_width, job->info.image_height);
  jpeg_calc_output_dimensions(&job->info);
  context->begin(job->info.output_width, job->info.output_height);
  jpeg_start_decompress(&job->info);
  if (shrinks(*job)) {
    readShrunkRows(job, context);
  } else {
    *picture = Picture(job->info.output_width, job->info.output_height);
    while (job->info.output_scanline < job->info.output_height) {
      JSAMPROW row = picture->rgba.data() + size_t(job->info.output_scanline) * picture->width * 4;
      jpeg_read_scanlines(&job->info, &row, 1);
      if ((job->info.output_scanline & 15) == 0) context->rowsDone(job->info.output_scanline);
    }
  }
  jpeg_finish_decompress(&job->info);
  return job->truncated ? JpegOutcome::malformed : JpegOutcome::decoded;
}

JpegOutcome decodeInto(JpegJob* job, ByteView bytes, Picture* picture, DecodeContext* context) {
  job->info.err = jpeg_std_error(&job->errors);
  job->errors.error_exit = jumpOnError;
  job->errors.emit_message = noteWarning;
  job->info.client_data = job;
  job->progress.progress_monitor = limitScans;
  if (setjmp(job->jump)) {
    jpeg_destroy_decompress(&job->info);
    return job->tooManyScans ? JpegOutcome::tooManyScans : JpegOutcome::malformed;
  }
  jpeg_create_decompress(&job->info);
  job->info.progress = &job->progress;
  jpeg_mem_src(&job->info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&job->info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&job->info, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&job->info, TRUE);
  context->facts().depth = storedForm(job->info);
  readMarkers(job);
  JpegOutcome outcome;
  try {
    outcome = readPixels(job, picture, context);
  } catch (...) {
    jpeg_destroy_decompress(&job->info);
    throw;
  }
  jpeg_destroy_decompress(&job->info);
  return outcome;
}

// A picture shrunk on load, upright (its colours were converted row by row), and what it stands for.
Picture finishedShrunk(JpegJob& job, DecodeContext& context) {
  const picture::Image stored = job.reducer ? job.reducer->take() : std::move(job.scaled);
  const bool exchanged = picture::exchangesSides(job.orientation);
  const picture::Size block{job.scale * job.rowBlock.width, job.scale * job.rowBlock.height};
  context.noteShrunk({picture::uprightSize(job.stored, job.orientation),
                      exchanged ? picture::Size{block.height, block.width} : block, std::nullopt});
  if (job.orientation < 2 || job.orientation > 8) return pictureOf(stored);
  const picture::Size size = picture::uprightSize({stored.width, stored.height}, job.orientation);
  Picture upright(size.width, size.height);
  picture::turnUpright(stored.view(), job.orientation, upright.rgba.data());
  return upright;
}

// The decoded pixels as they are meant to be seen: in sRGB, upright.
Picture finished(Picture picture, const JpegJob& job) {
  if (job.cmyk) {
    cmykToRgba(job.profile, job.invertedCmyk, picture.rgba.data(), picture.pixelCount());
  } else if (!job.profile.empty()) {
    rgbaToSrgb(job.profile, picture.rgba.data(), picture.pixelCount());
  }
  if (job.orientation < 2 || job.orientation > 8) return picture;
  const picture::Size size = picture::uprightSize({picture.width, picture.height}, job.orientation);
  Picture upright(size.width, size.height);
  picture::turnUpright(viewOf(picture), job.orientation, upright.rgba.data());
  return upright;
}

}  // namespace

Picture decodeJpeg(ByteView bytes, DecodeContext& context) {
  const std::string& name = context.name();
  JpegJob job;
  Picture picture;
  const JpegOutcome outcome = decodeInto(&job, bytes, &picture, &context);
  if (outcome == JpegOutcome::decoded) {
    return shrinks(job) ? finishedShrunk(job, context) : finished(std::move(picture), job);
  }
  if (outcome == JpegOutcome::tooManyScans) {
    throw Failure(ExitStatus::unsupported,
                  name + ": JPEG files of more than " + std::to_string(kMostScans) + " scans are not supported");
  }
  throw Failure(ExitStatus::notWellFormed, name + ": not a well-formed JPEG file (" + job.message + ")");
}

}  // namespace cli
