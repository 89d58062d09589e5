// JPEG through libjpeg-turbo, to RGBA with the colours and the way up a browser shows: gray and
// colour pictures straight, CMYK ones (Adobe's inverted form too) converted, an embedded ICC
// profile applied with lcms2, and the EXIF orientation (read with libexif) turned upright.
// libjpeg reports fatal errors by calling back; the callback jumps back to the decode with
// longjmp, so the decode keeps every object that lives across the jump in the caller's JpegJob
// and holds no C++ object of its own.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <libexif/exif-data.h>

#include "host/cli/colour_profile.h"
#include "host/cli/exit_status.h"
#include "host/cli/picture_reader.h"
#include "host/picture/orientation.h"

namespace cli {
namespace {

enum class JpegOutcome { decoded, malformed };

struct JpegJob {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
  bool truncated = false;
  // Found in the header's markers.
  std::vector<uint8_t> profile;  // the ICC profile, or empty
  int orientation = 1;           // EXIF
  bool cmyk = false;
  bool invertedCmyk = false;  // Adobe's programs store 255 for no ink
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

// The largest shrinking by libjpeg's scaling of its 8 x 8 blocks (1/2, 1/4, 1/8: most of the
// decoding's work goes with the pixels it leaves out) that keeps both sides at least leastSide
// long (rounded up, as libjpeg does); 1 when leastSide is 0.
unsigned shrinkingOf(uint32_t width, uint32_t height, uint32_t leastSide) {
  if (leastSide == 0) return 1;
  for (unsigned denominator = 8; denominator > 1; denominator /= 2) {
    if ((width + denominator - 1) / denominator >= leastSide && (height + denominator - 1) / denominator >= leastSide) {
      return denominator;
    }
  }
  return 1;
}

// Everything between the header and the end; the picture is sized once the header checked out
// against the pixel limit. A Failure thrown here (the limit, a stop) passes through no libjpeg
// frame, and the caller destroys the decompressor.
JpegOutcome readPixels(JpegJob* job, Picture* picture, DecodeContext* context) {
  // CMYK is read into the picture's four bytes a pixel as it is, and converted afterwards.
  job->info.out_color_space = job->cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  context->checkSize(job->info.image_width, job->info.image_height);
  job->info.scale_num = 1;
  job->info.scale_denom = shrinkingOf(job->info.image_width, job->info.image_height, context->leastSide());
  jpeg_calc_output_dimensions(&job->info);
  context->begin(job->info.output_width, job->info.output_height);
  jpeg_start_decompress(&job->info);
  *picture = Picture(job->info.output_width, job->info.output_height);
  while (job->info.output_scanline < job->info.output_height) {
    JSAMPROW row = picture->rgba.data() + size_t(job->info.output_scanline) * picture->width * 4;
    jpeg_read_scanlines(&job->info, &row, 1);
    if ((job->info.output_scanline & 15) == 0) context->rowsDone(job->info.output_scanline);
  }
  jpeg_finish_decompress(&job->info);
  return job->truncated ? JpegOutcome::malformed : JpegOutcome::decoded;
}

JpegOutcome decodeInto(JpegJob* job, const std::vector<uint8_t>* bytes, Picture* picture, DecodeContext* context) {
  job->info.err = jpeg_std_error(&job->errors);
  job->errors.error_exit = jumpOnError;
  job->errors.emit_message = noteWarning;
  job->info.client_data = job;
  if (setjmp(job->jump)) {
    jpeg_destroy_decompress(&job->info);
    return JpegOutcome::malformed;
  }
  jpeg_create_decompress(&job->info);
  jpeg_mem_src(&job->info, bytes->data(), static_cast<unsigned long>(bytes->size()));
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

Picture decodeJpeg(const std::vector<uint8_t>& bytes, DecodeContext& context) {
  const std::string& name = context.name();
  JpegJob job;
  Picture picture;
  if (decodeInto(&job, &bytes, &picture, &context) == JpegOutcome::decoded) return finished(std::move(picture), job);
  throw Failure(ExitStatus::notWellFormed, name + ": not a well-formed JPEG file (" + job.message + ")");
}

}  // namespace cli
