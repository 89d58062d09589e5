#include "formats/one_bit_rows.h"

#include <cstring>

#include "stream/vstream.h"

#if defined(LORQ_HAS_SSE2_FORM)
#include <emmintrin.h>
#endif

namespace {

// Row bytes read from the stream at a time: 4096 pixels.
constexpr uint32_t kChunkBytes = 512;

#if defined(LORQ_HAS_SSE2_FORM)
LORQ_SSE2 uint32_t* expandWholeBytesSse2(const uint8_t* bytes, uint32_t whole, uint32_t* out,
                                         const OneBitExpansion& expansion) {
  for (uint32_t i = 0; i < whole; ++i, out += 8) {
    const __m128i* pixels = reinterpret_cast<const __m128i*>(expansion.of(bytes[i]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_load_si128(pixels));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_load_si128(pixels + 1));
  }
  return out;
}
#endif

// Writes the pixels of bytes[0 .. count) at out, the last byte's only up to pixels in all.
uint32_t* expandBytes(const uint8_t* bytes, uint32_t count, uint32_t pixels, uint32_t* out,
                      const OneBitExpansion& expansion, VectorForm form) {
  const uint32_t whole = pixels / 8 < count ? pixels / 8 : count;
#if defined(LORQ_HAS_SSE2_FORM)
  if (runsSse2Paths(form)) {
    out = expandWholeBytesSse2(bytes, whole, out, expansion);
  } else
#else
  (void)form;
#endif
  {
    for (uint32_t i = 0; i < whole; ++i, out += 8) std::memcpy(out, expansion.of(bytes[i]), 32);
  }
  if (whole < count) {
    const uint32_t rest = pixels - 8 * whole;  // 1 to 7 pixels of the row's last byte
    std::memcpy(out, expansion.of(bytes[whole]), size_t(rest) * 4);
    out += rest;
  }
  return out;
}

// The rest of a row a byte at a time, for a stream whose bulk read came back short with neither
// flag set (the file and memory streams always set one): each byte counts as readByte answers it.
bool decodeBytewise(VStream& stream, uint32_t* out, uint32_t pixels, const OneBitExpansion& expansion,
                    VectorForm form) {
  for (uint32_t done = 0; done < pixels; done += 8) {
    const uint8_t byte = stream.readByte();
    if (inputFailed(stream)) return false;
    out = expandBytes(&byte, 1, pixels - done, out, expansion, form);
  }
  return true;
}

}  // namespace

bool decodeOneBitRow(VStream& stream, uint32_t** cell, uint32_t width, const OneBitExpansion& expansion,
                     VectorForm form) {
  // The row's bytes are read in chunks and expanded through the table. A chunk that comes back
  // short still has its bytes' pixels written, as byte-by-byte reading would have left them.
  uint32_t* out = *cell;
  uint8_t chunk[kChunkBytes];
  for (uint32_t left = width; left != 0;) {
    const uint32_t bytes = left / 8 + (left % 8 != 0);
    const uint32_t wanted = bytes < kChunkBytes ? bytes : kChunkBytes;
    const uint32_t got = stream.read(chunk, 1, wanted);
    const uint32_t pixels = wanted * 8 < left ? wanted * 8 : left;
    const uint32_t gotPixels = got * 8 < pixels ? got * 8 : pixels;
    out = expandBytes(chunk, got, gotPixels, out, expansion, form);
    left -= gotPixels;
    if (got < wanted) {
      if (inputFailed(stream)) return false;
      if (!decodeBytewise(stream, out, left, expansion, form)) return false;
      out += left;
      left = 0;
    }
  }
  *cell = out;
  return true;
}
