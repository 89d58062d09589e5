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

JpegOutcome decodeInto(JpegJob* job, const std::vector<uint8_t>* bytes, Picture* picture) {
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
  if (job->info.jpeg_color_space == JCS_CMYK || job->info.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&job->info);
    return JpegOutcome::cmyk;
  }
  job->info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&job->info);
  try {
    *picture = Picture(job->info.output_width, job->info.output_height);
  } catch (...) {
    jpeg_destroy_decompress(&job->info);
    throw;
  }
  while (job->info.output_scanline < job->info.output_height) {
    JSAMPROW row = picture->rgba.data() + size_t(job->info.output_scanline) * picture->width * 4;
    jpeg_read_scanlines(&job->info, &row, 1);
  }
  jpeg_finish_decompress(&job->info);
  jpeg_destroy_decompress(&job->info);
  return job->truncated ? JpegOutcome::malformed : JpegOutcome::decoded;
}

}  // namespace

Picture decodeJpeg(const std::vector<uint8_t>& bytes, const std::string& name) {
  JpegJob job;
  Picture picture;
  switch (decodeInto(&job, &bytes, &picture)) {
    case JpegOutcome::decoded: return picture;
    case JpegOutcome::cmyk: throw Failure(ExitStatus::unsupported, name + ": CMYK JPEG pictures are not supported");
    case JpegOutcome::malformed: break;
  }
  throw Failure(ExitStatus::notWellFormed, name + ": not a well-formed JPEG file (" + job.message + ")");
}

}  // namespace cli
