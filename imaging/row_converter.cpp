#include "imaging/row_converter.h"

#include <cstddef>
#include <cstring>

#include "imaging/luma.h"
#include "imaging/packed_pixels.h"
#include "imaging/vector_form.h"

#if defined(LORQ_HAS_SSE2_FORM)
#include <emmintrin.h>
#endif

namespace {

struct Colour {
  uint8_t c0, c1, c2, c3;
};

constexpr Colour kWhite{255, 255, 255, 255};
constexpr Colour kBlack{0, 0, 0, 255};

Colour fromEntry(const uint8_t* entry) { return {entry[0], entry[1], entry[2], entry[3]}; }

// Copies the smaller of two byte counts; a count of 0 or less copies nothing.
void copySmaller(uint8_t* out, const uint8_t* source, int32_t a, int32_t b) {
  const int32_t n = a < b ? a : b;
  if (n > 0) std::memcpy(out, source, size_t(n));
}

void copyPixels(uint8_t* out, const uint8_t* source, int32_t width, size_t bytesPerPixel) {
  if (width > 0) std::memcpy(out, source, size_t(width) * bytesPerPixel);
}

void put16(uint8_t* out, uint32_t value) {
  out[0] = uint8_t(value);
  out[1] = uint8_t(value >> 8);
}

// ---- Targets of 1, 4 and 8 bits

// Eight source values make one output byte: the OR of s[k] << (7 - k), kept to 8 bits, so a value
// above 1 loses the bits that fall out of the byte.
inline uint8_t packEight(const uint8_t* s) {
  return uint8_t((s[0] << 7) | (s[1] << 6) | (s[2] << 5) | (s[3] << 4) | (s[4] << 3) | (s[5] << 2) | (s[6] << 1) |
                 s[7]);
}

// The last r (1 to 7) values go into bits 7 down to 8 - r; the low bits stay 0.
uint8_t packTail(const uint8_t* s, int32_t r) {
  unsigned value = 0;
  for (int32_t k = 0; k < r; ++k) value |= unsigned(s[k]) << (7 - k);
  return uint8_t(value);
}

// Eight values that are all 0 or 1 (an index row of two colours), packed by one multiplication:
// byte k of the little-endian word, moved up by 63 - 9k bits, lands on bit 63 - k, and no two
// products share a bit in the top byte nor carry into it.
inline bool packZeroOneEight(const uint8_t* s, uint8_t* out) {
  uint64_t word = 0;
// Unrolled, the eight byte loads become one word load, also at -O2.
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) word |= uint64_t(s[k]) << (8 * k);
  if ((word & ~uint64_t(0x0101010101010101)) != 0) return false;
  *out = uint8_t((word * 0x8040201008040201u) >> 56);
  return true;
}

#if defined(LORQ_HAS_SSE2_FORM)
// Each byte with its bits in the opposite order.
struct ReversedBits {
  uint8_t of[256];
  constexpr ReversedBits() : of() {
    for (int v = 0; v < 256; ++v) {
      int r = 0;
      for (int bit = 0; bit < 8; ++bit) r |= ((v >> bit) & 1) << (7 - bit);
      of[v] = uint8_t(r);
    }
  }
};
constexpr ReversedBits kReversedBits;

// Sixteen values that are all 0 or 1, packed into two bytes: shifted up by 7 within each 16-bit
// lane, the value of byte k becomes its top bit, which the byte mask gathers into bit k; the
// first pixel belongs in the most significant bit, so each byte of the mask is reversed.
LORQ_SSE2 inline bool packZeroOneSixteen(const uint8_t* s, uint8_t* out) {
  const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i aboveOne = _mm_subs_epu8(values, _mm_set1_epi8(1));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(aboveOne, _mm_setzero_si128())) != 0xFFFF) return false;
  const uint32_t mask = uint32_t(_mm_movemask_epi8(_mm_slli_epi16(values, 7)));
  out[0] = kReversedBits.of[mask & 0xFF];
  out[1] = kReversedBits.of[mask >> 8];
  return true;
}
#endif

// From x on, eight values at a time, the last few one by one.
void packBytesToBitsFrom(const uint8_t* source, int32_t x, int32_t width, uint8_t* out) {
  for (; x + 8 <= width; x += 8, ++out) {
    if (!packZeroOneEight(source + x, out)) *out = packEight(source + x);
  }
  if (x < width) *out = packTail(source + x, width - x);
}

#if defined(LORQ_HAS_SSE2_FORM)
// Sixteen at a time, as long as there are sixteen; answers the first pixel left.
LORQ_SSE2 int32_t packSixteensToBits(const uint8_t* source, int32_t width, uint8_t* out) {
  int32_t x = 0;
  for (; x + 16 <= width; x += 16, out += 2) {
    if (packZeroOneSixteen(source + x, out)) continue;
    for (int half = 0; half < 2; ++half) {
      if (!packZeroOneEight(source + x + 8 * half, out + half)) out[half] = packEight(source + x + 8 * half);
    }
  }
  return x;
}
#endif

void packBytesToBits(const uint8_t* source, int32_t width, uint8_t* out, VectorForm form) {
  int32_t x = 0;
#if defined(LORQ_HAS_SSE2_FORM)
  if (runsSse2Paths(form)) x = packSixteensToBits(source, width, out);
#else
  (void)form;
#endif
  packBytesToBitsFrom(source, x, width, out + x / 8);
}

// 2- and 4-bit sources: the same packing over the unpacked pixel values, eight at a time.
void packSmallPixelsToBits(const uint8_t* source, int32_t width, int32_t bits, uint8_t* out) {
  uint8_t values[8];
  for (int32_t x = 0; x < width; x += 8) {
    const int32_t n = width - x < 8 ? width - x : 8;
    for (int32_t k = 0; k < n; ++k) values[k] = bits == 4 ? nibbleAt(source, x + k) : crumbAt(source, x + k);
    *out++ = n == 8 ? packEight(values) : packTail(values, n);
  }
}

void convertTo1(const RowConverter& job, const uint8_t* source, VectorForm form) {
  if (job.sourceBits >= 8) {
    packBytesToBits(source, job.width, job.outputRow, form);
  } else if (job.sourceBits == 2 || job.sourceBits == 4) {
    packSmallPixelsToBits(source, job.width, job.sourceBits, job.outputRow);
  }
}

void convertTo4(const RowConverter& job, const uint8_t* source) {
  uint8_t* out = job.outputRow;
  const int32_t width = job.width;
  int32_t x = 0;
  if (job.sourceBits == 8) {
    for (; x + 2 <= width; x += 2) *out++ = uint8_t((source[x] << 4) | source[x + 1]);
    if (x < width) *out = uint8_t(source[x] << 4);
  } else if (job.sourceBits == 1) {
    for (; x + 2 <= width; x += 2) *out++ = uint8_t((bitAt(source, x) << 4) | bitAt(source, x + 1));
    if (x < width) *out = uint8_t(bitAt(source, x) << 4);
  }
}

void convertTo8(const RowConverter& job, const uint8_t* source) {
  uint8_t* out = job.outputRow;
  if (job.sourceBits == 1) {
    for (int32_t x = 0; x < job.width; ++x) out[x] = bitAt(source, x);
  } else if (job.sourceBits == 4) {
    for (int32_t x = 0; x < job.width; ++x) out[x] = nibbleAt(source, x);
  } else if (job.sourceBits == 8) {
    copySmaller(out, source, job.targetRowBytes, job.sourceRowBytes);
  }
}

void grayStep8(const RowConverter& job) {
  if (!job.mapThroughPalette || job.paletteEntries == nullptr) return;
  for (int32_t x = 0; x < job.width; ++x) job.outputRow[x] = job.paletteEntries[job.outputRow[x]][0];
}

// ---- Targets of 16 to 64 bits: a colour fetched from each source pixel, stored in the target layout

struct Store16 {
  static constexpr size_t kBytes = 2;
  bool rgb565;
  void put(uint8_t* out, Colour c) const {
    const uint32_t word = rgb565 ? ((c.c2 >> 3) << 11) | ((c.c1 >> 2) << 5) | (c.c0 >> 3)
                                 : ((c.c2 >> 3) << 10) | ((c.c1 >> 3) << 5) | (c.c0 >> 3);
    put16(out, word);
  }
};

struct Store24 {
  static constexpr size_t kBytes = 3;
  void put(uint8_t* out, Colour c) const {
    out[0] = c.c0;
    out[1] = c.c1;
    out[2] = c.c2;
  }
};

struct Store32 {
  static constexpr size_t kBytes = 4;
  void put(uint8_t* out, Colour c) const {
    Store24().put(out, c);
    out[3] = c.c3;
  }
};

// A byte widens to a 16-bit channel as b * 257, the byte repeated.
struct Store48 {
  static constexpr size_t kBytes = 6;
  void put(uint8_t* out, Colour c) const {
    put16(out, c.c0 * 257u);
    put16(out + 2, c.c1 * 257u);
    put16(out + 4, c.c2 * 257u);
  }
};

struct Store64 {
  static constexpr size_t kBytes = 8;
  void put(uint8_t* out, Colour c) const {
    Store48().put(out, c);
    put16(out + 6, c.c3 * 257u);
  }
};

// A 1-bit source prepares its two output pixels once and then copies one of them per pixel.
template <typename Store>
void expandBits(const RowConverter& job, const uint8_t* source, const Store& store) {
  uint8_t clear[Store::kBytes];
  uint8_t set[Store::kBytes];
  store.put(clear, job.paletteEntries ? fromEntry(job.paletteEntries[0]) : kBlack);
  store.put(set, job.paletteEntries ? fromEntry(job.paletteEntries[1]) : kWhite);
  uint8_t* out = job.outputRow;
  for (int32_t x = 0; x < job.width; ++x, out += Store::kBytes) {
    std::memcpy(out, bitAt(source, x) ? set : clear, Store::kBytes);
  }
}

template <typename Store>
void storeColours(const RowConverter& job, const uint8_t* source, const Store& store) {
  uint8_t* out = job.outputRow;
  const int32_t width = job.width;
  const bool reversed = job.reversedBytes != 0;
  const auto palette = job.paletteEntries;
  switch (job.sourceBits) {
    case 1: expandBits(job, source, store); break;
    case 4:
      if (palette == nullptr) break;
      for (int32_t x = 0; x < width; ++x) store.put(out + x * Store::kBytes, fromEntry(palette[nibbleAt(source, x)]));
      break;
    case 8:
      if (palette == nullptr) break;
      for (int32_t x = 0; x < width; ++x) store.put(out + x * Store::kBytes, fromEntry(palette[source[x]]));
      break;
    case 24:
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t* p = source + size_t(x) * 3;
        store.put(out + x * Store::kBytes, reversed ? Colour{p[2], p[1], p[0], 255} : Colour{p[0], p[1], p[2], 255});
      }
      break;
    case 32:
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t* p = source + size_t(x) * 4;
        store.put(out + x * Store::kBytes, reversed ? Colour{p[2], p[1], p[0], p[3]} : Colour{p[0], p[1], p[2], p[3]});
      }
      break;
    case 64:  // a 16-bit channel narrows to its high byte, the second of the pair
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t* p = source + size_t(x) * 8;
        store.put(out + x * Store::kBytes, reversed ? Colour{p[5], p[3], p[1], p[7]} : Colour{p[1], p[3], p[5], p[7]});
      }
      break;
    default:  // 16- and 48-bit sources and other depths are not handled
      break;
  }
}

// Same-depth colour rows without reversed bytes are copied whole (64-bit ones keep full precision).
bool copiesWhole(const RowConverter& job) {
  return job.sourceBits == job.targetBits && !job.reversedBytes &&
         (job.sourceBits == 24 || job.sourceBits == 32 || job.sourceBits == 64);
}

// ---- Gray steps of the colour targets

uint32_t widen5(uint32_t field) { return field * 255 / 31; }
uint32_t widen6(uint32_t field) { return field * 255 / 63; }

void grayStep16(const RowConverter& job) {
  uint8_t* word = job.outputRow;
  for (int32_t x = 0; x < job.width; ++x, word += 2) {
    const uint32_t w = word[0] | (uint32_t(word[1]) << 8);
    if (job.rgb565) {
      const uint32_t g = luma(widen5(w & 31), widen6((w >> 5) & 63), widen5(w >> 11));
      put16(word, ((g >> 3) << 11) | ((g >> 2) << 5) | (g >> 3));
    } else {
      const uint32_t g = luma(widen5(w & 31), widen5((w >> 5) & 31), widen5((w >> 10) & 31)) >> 3;
      put16(word, (w & 0x8000) | (g << 10) | (g << 5) | g);
    }
  }
}

// Bytes 0 to 2 of every pixel of `stride` bytes become the pixel's gray level.
void grayStep8BitChannels(const RowConverter& job, size_t stride) {
  uint8_t* p = job.outputRow;
  for (int32_t x = 0; x < job.width; ++x, p += stride) p[0] = p[1] = p[2] = luma(p);
}

// Bytes 0 to 5 of every pixel of `stride` bytes become the gray level of the channels' high bytes.
void grayStep16BitChannels(const RowConverter& job, size_t stride) {
  uint8_t* p = job.outputRow;
  for (int32_t x = 0; x < job.width; ++x, p += stride) {
    const uint8_t g = luma(p[1], p[3], p[5]);
    std::memset(p, g, 6);
  }
}

template <typename Store>
void convertToColour(const RowConverter& job, const uint8_t* source, const Store& store) {
  if (copiesWhole(job)) {
    copyPixels(job.outputRow, source, job.width, Store::kBytes);
  } else {
    storeColours(job, source, store);
  }
}

}  // namespace

uint8_t* convertRow(const RowConverter& job, int32_t row, VectorForm form) {
  if (row < 0 || row >= job.rowCount) return nullptr;
  const uint8_t* source = job.sourceRows + ptrdiff_t(row) * job.sourceRowBytes;

  if (job.sourceBits == job.targetBits && job.sourceBits < 8) {
    copySmaller(job.outputRow, source, job.targetRowBytes, job.sourceRowBytes);
    return job.outputRow;
  }

  const bool gray = job.grayOutput != 0;
  switch (job.targetBits) {
    case 1: convertTo1(job, source, form); break;
    case 4: convertTo4(job, source); break;
    case 8:
      convertTo8(job, source);
      if (gray) grayStep8(job);
      break;
    case 16:
      convertToColour(job, source, Store16{job.rgb565 != 0});
      if (gray) grayStep16(job);
      break;
    case 24:
      convertToColour(job, source, Store24());
      if (gray) grayStep8BitChannels(job, 3);
      break;
    case 32:
      convertToColour(job, source, Store32());
      if (gray) grayStep8BitChannels(job, 4);
      break;
    case 48:
      convertToColour(job, source, Store48());
      if (gray) grayStep16BitChannels(job, 6);
      break;
    case 64:
      convertToColour(job, source, Store64());
      if (gray) grayStep16BitChannels(job, 8);
      break;
    default:  // other target depths are not handled: the row comes back as it was
      break;
  }
  return job.outputRow;
}
