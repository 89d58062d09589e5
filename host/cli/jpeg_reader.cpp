// JPEG through libjpeg-turbo, straight to RGBA. libjpeg reports fatal errors by calling back; the
// callback jumps back to the decode with longjmp, so the decode keeps every object that lives
// across the jump in the caller's JpegJob and holds no C++ object of its own.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "host/cli/exit_status.h"
#include "host/cli/picture_reader.h"

namespace cli {
namespace {

enum class JpegOutcome { decoded, malformed, cmyk };

struct JpegJob {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
  bool truncated = false;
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

// Everything between the header and the end; the picture is sized once the header checked out
// against the pixel limit. A Failure thrown here (the limit, a stop) passes through no libjpeg
// frame, and the caller destroys the decompressor.
JpegOutcome readPixels(JpegJob* job, Picture* picture, DecodeContext* context) {
  job->info.out_color_space = JCS_EXT_RGBA;
  context->begin(job->info.image_width, job->info.image_height);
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
  jpeg_read_header(&job->info, TRUE);
  context->facts().depth = storedForm(job->info);
  if (job->info.jpeg_color_space == JCS_CMYK || job->info.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&job->info);
    return JpegOutcome::cmyk;
  }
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

}  // namespace

Picture decodeJpeg(const std::vector<uint8_t>& bytes, DecodeContext& context) {
  const std::string& name = context.name();
  JpegJob job;
  Picture picture;
  switch (decodeInto(&job, &bytes, &picture, &context)) {
    case JpegOutcome::decoded: return picture;
    case JpegOutcome::cmyk: throw Failure(ExitStatus::unsupported, name + ": CMYK JPEG pictures are not supported");
    case JpegOutcome::malformed: break;
  }
  throw Failure(ExitStatus::notWellFormed, name + ": not a well-formed JPEG file (" + job.message + ")");
}

}  // namespace cli
