#include "host/cli/png_image_data.h"

#include <cstring>
#include <memory>

#include "host/cli/isal_library.h"
#include "host/cli/png_unfilter.h"
#include "platform/vector_state.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace cli {
namespace {

// ISA-L's AVX forms return with the upper halves of the vector registers still in use; until
// they are cleared, every SSE instruction after them (the unfiltering, the reduction and the
// survey of the rows) waits on those halves, which makes those three times slower.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void clearUpperHalvesAvx() { _mm256_zeroupper(); }
// Whether the processor has AVX and the system keeps its registers, asked at the first PNG.
// GCC's __builtin_cpu_supports would link in libgcc's check, which asks the processor a dozen
// questions at every start of the command, each a trip to the host in a virtual machine.
bool hasAvx() {
  unsigned int a, b, c, d;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_AVX) == 0) return false;
  return platform::systemKeepsVectorState(platform::kAvxState);
}
void clearUpperHalves() {
  static const bool avx = hasAvx();
  if (avx) clearUpperHalvesAvx();
}
#else
void clearUpperHalves() {}
#endif

uint32_t bigEndian(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// An ancillary chunk after the image data larger than this is left to libpng (which refuses
// chunks of many megabytes).
constexpr uint32_t kLargestTrailingChunk = 1u << 20;

// A chunk at `at`: its length, type and data, whole within the file, with the CRC it claims.
struct Chunk {
  uint32_t length = 0;
  const uint8_t* type = nullptr;
  bool whole = false;
};

Chunk chunkAt(const IsalLibrary& isal, ByteView bytes, size_t at) {
  Chunk chunk;
  if (at > bytes.size() || bytes.size() - at < 12) return chunk;
  chunk.length = bigEndian(&bytes[at]);
  chunk.type = &bytes[at + 4];
  if (chunk.length > 0x7FFFFFFFu || chunk.length > bytes.size() - at - 12) return chunk;
  const uint32_t crc = isal.crc32(0, chunk.type, uint64_t(chunk.length) + 4);
  clearUpperHalves();
  chunk.whole = crc == bigEndian(chunk.type + 4 + chunk.length);
  return chunk;
}

bool isType(const Chunk& chunk, const char* name) { return std::memcmp(chunk.type, name, 4) == 0; }

bool lettersOnly(const uint8_t* type) {
  for (int i = 0; i < 4; ++i) {
    const uint8_t letter = type[i] & 0xDF;
    if (letter < 'A' || letter > 'Z') return false;
  }
  return true;
}

// The chunks after the image data: ancillary ones, then IEND.
bool plainTrailer(const IsalLibrary& isal, ByteView bytes, size_t at) {
  for (;;) {
    const Chunk chunk = chunkAt(isal, bytes, at);
    if (!chunk.whole || !lettersOnly(chunk.type)) return false;
    if (isType(chunk, "IEND")) return chunk.length == 0;
    if ((chunk.type[0] & 0x20) == 0 || chunk.length > kLargestTrailingChunk) return false;
    at += size_t(chunk.length) + 12;
  }
}

// The zlib stream's first two bytes: deflate with a 32 KB window, no preset dictionary.
bool plainZlibHeader(const std::vector<std::pair<const uint8_t*, uint32_t>>& pieces) {
  uint8_t header[2];
  size_t got = 0;
  for (const auto& piece : pieces) {
    for (uint32_t i = 0; i < piece.second && got < 2; ++i) header[got++] = piece.first[i];
  }
  return got == 2 && header[0] == 0x78 && (header[0] * 256u + header[1]) % 31 == 0 && (header[1] & 0x20) == 0;
}

// The stream over the IDAT chunks' data.
class Inflater {
 public:
  Inflater(const IsalLibrary& isal, const std::vector<std::pair<const uint8_t*, uint32_t>>& pieces)
      : isal_(isal), pieces_(pieces), state_(new inflate_state) {
    isal_.inflateInit(state_.get());
    state_->crc_flag = ISAL_ZLIB;  // the header read and the Adler-32 check compared at the end
  }

  // Exactly `size` bytes of the stream into out.
  bool fill(uint8_t* out, uint32_t size) {
    state_->next_out = out;
    state_->avail_out = size;
    while (state_->avail_out > 0) {
      if (!step() || state_->block_state == ISAL_BLOCK_FINISH) return !fault_ && state_->avail_out == 0;
    }
    return true;
  }

  // Whether the stream ends here, its check holds and no data follows.
  bool endsHere() {
    uint8_t spare[1];
    while (state_->block_state != ISAL_BLOCK_FINISH) {
      state_->next_out = spare;
      state_->avail_out = sizeof spare;
      if (!step() || state_->avail_out == 0) return false;
    }
    if (state_->avail_in != 0) return false;
    for (; next_ < pieces_.size(); ++next_) {
      if (pieces_[next_].second != 0) return false;
    }
    return true;
  }

 private:
  // One call of the inflater, given the next chunk's data when the last is used up; false on a
  // fault or when it can go no further.
  bool step() {
    while (state_->avail_in == 0 && next_ < pieces_.size()) {
      state_->next_in = const_cast<uint8_t*>(pieces_[next_].first);
      state_->avail_in = pieces_[next_].second;
      ++next_;
    }
    const uint32_t in = state_->avail_in, out = state_->avail_out;
    const int result = isal_.inflate(state_.get());
    clearUpperHalves();
    if (result != ISAL_DECOMP_OK) {
      fault_ = true;  // the output of the same call may be whole: the stream's check came after it
      return false;
    }
    return state_->block_state == ISAL_BLOCK_FINISH || state_->avail_in != in || state_->avail_out != out;
  }

  const IsalLibrary& isal_;
  const std::vector<std::pair<const uint8_t*, uint32_t>>& pieces_;
  std::unique_ptr<inflate_state> state_;
  size_t next_ = 0;
  bool fault_ = false;
};

// Gray or gray and alpha samples as RGBA.
void grayToRgba(const uint8_t* samples, uint8_t* rgba, uint32_t width, unsigned channels) {
  for (uint32_t x = 0; x < width; ++x, samples += channels, rgba += 4) {
    rgba[0] = rgba[1] = rgba[2] = samples[0];
    rgba[3] = channels == 2 ? samples[1] : 255;
  }
}

}  // namespace

std::optional<PlainPngData> PlainPngData::find(ByteView bytes, size_t firstIdat, uint32_t width, uint32_t height,
                                               unsigned channels) {
  const IsalLibrary* isal = isalLibrary();
  if (isal == nullptr || width == 0 || height == 0 || channels < 1 || channels > 4) return std::nullopt;
  PlainPngData data(*isal, width, height, channels);
  // libpng refuses an IDAT chunk longer than the stored rows and the most deflate adds to them.
  const uint64_t stored = (uint64_t(width) * channels + 1) * height, longest = stored + 6 + 5 * (uint64_t(height) + 1);
  if (uint64_t(width) * channels + 1 > 0xFFFFFFFFu) return std::nullopt;
  size_t at = firstIdat;
  for (;;) {
    const Chunk chunk = chunkAt(*isal, bytes, at);
    if (chunk.type == nullptr || !isType(chunk, "IDAT")) break;
    if (!chunk.whole || chunk.length > longest) return std::nullopt;
    data.pieces_.emplace_back(chunk.type + 4, chunk.length);
    at += size_t(chunk.length) + 12;
  }
  if (data.pieces_.empty() || !plainZlibHeader(data.pieces_) || !plainTrailer(*isal, bytes, at)) return std::nullopt;
  return data;
}

bool PlainPngData::read(PngRowSink& sink) const {
  Inflater inflater(*isal_, pieces_);
  const size_t rowBytes = size_t(width_) * channels_;
  // The filter byte, the row, and one byte more: the vectors read 4 bytes a pixel.
  std::vector<uint8_t> stored(rowBytes + 2), samplesAbove(channels_ < 3 ? rowBytes : 0);
  const std::vector<uint8_t> zeros(size_t(width_) * 4);
  const uint8_t* above = zeros.data();
  for (uint32_t y = 0; y < height_; ++y) {
    if (!inflater.fill(stored.data(), uint32_t(rowBytes + 1))) return false;
    uint8_t* rgba = sink.place(y);
    if (channels_ >= 3) {
      if (!unfilterToRgba(stored[0], &stored[1], above, rgba, width_, channels_)) return false;
      above = rgba;
    } else {
      if (!unfilterSamples(stored[0], &stored[1], samplesAbove.data(), rowBytes, channels_)) return false;
      std::memcpy(samplesAbove.data(), &stored[1], rowBytes);
      grayToRgba(&stored[1], rgba, width_, channels_);
    }
    sink.done(y);
  }
  return inflater.endsHere();
}

}  // namespace cli
