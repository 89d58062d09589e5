// PBM, PGM, PPM (plain and raw) and PAM through libnetpbm, from memory. libnetpbm reports errors
// through process-wide hooks (a message callback and a jump buffer), so one decode runs at a
// time; the decode keeps what lives across the jump in the caller's PnmJob.
#include <netpbm/pam.h>

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <new>

#include "host/cli/exit_status.h"
#include "host/cli/picture_reader.h"

namespace cli {
namespace {

std::mutex netpbmLock;
std::string* lastMessage = nullptr;  // under netpbmLock

extern "C" void keepNetpbmError(const char* message) {
  if (lastMessage != nullptr && lastMessage->empty()) *lastMessage = message;
}

extern "C" void dropNetpbmMessage(const char*) {}

void initialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    pm_init("lorq", 0);
    pm_setusererrormsgfn(keepNetpbmError);
    pm_setusermessagefn(dropNetpbmMessage);
  });
}

struct PnmJob {
  FILE* file = nullptr;
  struct pam pam {};
  tuple* row = nullptr;
  jmp_buf jump;
  std::string message;
};

const char* formatName(int format) {
  switch (PAM_FORMAT_TYPE(format)) {
    case PBM_TYPE: return "PBM";
    case PGM_TYPE: return "PGM";
    case PPM_TYPE: return "PPM";
    default: return "PAM";
  }
}

std::string storedForm(const struct pam& pam) {
  if (PAM_FORMAT_TYPE(pam.format) == PBM_TYPE) return "1 bit per pixel";
  unsigned bits = 1;
  while (bits < 16 && (1u << bits) - 1 < pam.maxval) ++bits;
  const char* kinds[] = {"", "gray", "gray and alpha", "RGB", "RGBA"};
  return std::to_string(bits) + "-bit " + (pam.depth <= 4 ? kinds[pam.depth] : "samples");
}

// The least number of bytes the rows take after the header: exact for the raw forms, a bound
// for the plain ones (a digit per sample, and white space between samples of more than 1 bit).
uint64_t leastRowBytes(const struct pam& pam) {
  const uint64_t samples = uint64_t(pam.width) * pam.height * pam.depth;
  switch (pam.format) {
    case RPBM_FORMAT: return (uint64_t(pam.width) + 7) / 8 * pam.height;
    case PBM_FORMAT: return samples;
    case PGM_FORMAT:
    case PPM_FORMAT: return samples * 2 - 1;
    default: return samples * (pam.maxval > 255 ? 2 : 1);
  }
}

uint8_t scaled(sample value, sample maxval) { return uint8_t((uint64_t(value) * 255 + maxval / 2) / maxval); }

void convertRow(const struct pam& pam, const tuple* row, uint8_t* out) {
  for (int x = 0; x < pam.width; ++x, out += 4) {
    const sample* const t = row[x];
    const unsigned depth = pam.depth;
    const uint8_t first = scaled(t[0], pam.maxval);
    out[0] = first;
    out[1] = depth >= 3 ? scaled(t[1], pam.maxval) : first;
    out[2] = depth >= 3 ? scaled(t[2], pam.maxval) : first;
    out[3] = depth == 2 ? scaled(t[1], pam.maxval) : depth == 4 ? scaled(t[3], pam.maxval) : 255;
  }
}

enum class PnmOutcome { decoded, malformed };

// Holds no C++ object of its own across the jump: a Failure (the limit, a stop, a short file)
// leaves by exception before the jump buffer is used again, and the caller cleans up.
PnmOutcome decodeInto(PnmJob* job, size_t fileSize, Picture* picture, DecodeContext* context) {
  if (setjmp(job->jump)) return PnmOutcome::malformed;
  pm_setjmpbuf(&job->jump);
  // The size of the record up to its tuple type, as PAM_STRUCT_SIZE says it, without that macro's
  // member access through a null pointer.
  pnm_readpaminit(job->file, &job->pam, int(offsetof(struct pam, tuple_type) + sizeof(pam::tuple_type)));
  const struct pam& pam = job->pam;
  context->facts().format = formatName(pam.format);
  context->facts().depth = storedForm(pam);
  context->checkSize(uint64_t(pam.width), uint64_t(pam.height));
  const long header = std::ftell(job->file);
  const uint64_t needed = uint64_t(header) + leastRowBytes(pam);
  if (fileSize < needed) throw claimsMoreThanHeld(context->name(), pam.width, pam.height, fileSize, needed);
  if (pam.depth < 1 || pam.depth > 4) {
    throw Failure(ExitStatus::unsupported,
                  context->name() + ": PAM pictures of " + std::to_string(pam.depth) + " planes are not supported");
  }
  context->begin(uint32_t(pam.width), uint32_t(pam.height));
  *picture = Picture(uint32_t(pam.width), uint32_t(pam.height));
  job->row = pnm_allocpamrow(&pam);
  for (int y = 0; y < pam.height; ++y) {
    pnm_readpamrow(&pam, job->row);
    convertRow(pam, job->row, picture->rgba.data() + size_t(y) * pam.width * 4);
    if ((y & 63) == 63) context->rowsDone(uint32_t(y + 1));
  }
  return PnmOutcome::decoded;
}

}  // namespace

Picture decodePnm(const std::vector<uint8_t>& bytes, DecodeContext& context) {
  initialiseOnce();
  std::lock_guard<std::mutex> lock(netpbmLock);
  PnmJob job;
  job.file = fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
  if (job.file == nullptr) throw std::bad_alloc();
  lastMessage = &job.message;
  Picture picture;
  PnmOutcome outcome = PnmOutcome::malformed;
  try {
    outcome = decodeInto(&job, bytes.size(), &picture, &context);
  } catch (...) {
    pm_setjmpbuf(nullptr);
    lastMessage = nullptr;
    if (job.row != nullptr) pnm_freepamrow(job.row);
    std::fclose(job.file);
    throw;
  }
  pm_setjmpbuf(nullptr);
  lastMessage = nullptr;
  if (job.row != nullptr) pnm_freepamrow(job.row);
  std::fclose(job.file);
  if (outcome == PnmOutcome::malformed) {
    throw Failure(ExitStatus::notWellFormed, context.name() + ": not a well-formed " +
                                                 (context.facts().format.empty() ? "PNM" : context.facts().format) +
                                                 " file (" + job.message + ")");
  }
  return picture;
}

}  // namespace cli
