/*
 * Rebuilds the samples of a PNG row by adding to each stored byte, modulo 256, a prediction from
 * the pixels to the left (a), above (b) and above-left (c). unfilterSamples works in place on the
 * stored samples; unfilterToRgba writes RGBA, through one SSE2 routine per filter or, in builds
 * without SSE2, through unfilterToRgbaScalar. Nothing is kept between calls: the caller hands in
 * the finished row above, so rows must be undone from top to bottom.
 */
#include "host/cli/png_unfilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cli {
namespace {

// kPaeth must stay the largest value: unfilterToRgbaScalar refuses a filter byte by comparing with
// it.
enum Filter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// The neighbour nearest to a + b - c: left, above or above-left, ties in that order.
uint8_t paeth(int a, int b, int c) {
  // With p = a + b - c, the distance p - a is b - c and p - b is a - c. For a = 10, b = 20, c = 12
  // the distances are 8, 2 and 6, so b is taken.
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  return uint8_t(pb <= pc ? b : c);
}

uint8_t predicted(uint8_t filter, int a, int b, int c) {
  switch (filter) {
    case kSub: return uint8_t(a);
    case kUp: return uint8_t(b);
    case kAverage: return uint8_t((a + b) >> 1);
    // The sum is an int, so 255 + 255 halves to 255 without wrapping.
    case kPaeth: return paeth(a, b, c);
    default: return 0;
  }
}

#if defined(__SSE2__)
// Reads 4 bytes even of a 3-byte pixel, which is why an RGB row needs a readable byte after its
// end.
__m128i loadPixel(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

void storePixel(uint8_t* p, __m128i v) {
  const int32_t bytes = _mm_cvtsi128_si32(v);
  std::memcpy(p, &bytes, 4);
}

// Each pixel's 4 bytes in the low lanes of a vector; `fill` sets the alpha of RGB.
void noneRow(const uint8_t* row, uint8_t* rgba, uint32_t width, unsigned channels, __m128i fill) {
  if (channels == 4) {
    std::memcpy(rgba, row, size_t(width) * 4);
    return;
  }
  for (uint32_t x = 0; x < width; ++x)
    storePixel(rgba + size_t(x) * 4, _mm_or_si128(loadPixel(row + size_t(x) * 3), fill));
}

void subRow(const uint8_t* row, uint8_t* rgba, uint32_t width, unsigned channels, __m128i fill) {
  __m128i a = _mm_setzero_si128();
  for (uint32_t x = 0; x < width; ++x) {
    // For RGB the fourth lane gathers bytes of the next pixels; byte lanes do not carry into each
    // other, and the fill covers it in the stored copy.
    a = _mm_add_epi8(loadPixel(row + size_t(x) * channels), a);
    storePixel(rgba + size_t(x) * 4, _mm_or_si128(a, fill));
  }
}

void upRow(const uint8_t* row, const uint8_t* previous, uint8_t* rgba, uint32_t width, unsigned channels,
           __m128i fill) {
  uint32_t x = 0;
  if (channels == 4) {
    // Nothing here depends on the pixel to the left, so four RGBA pixels go at once; the loop
    // below takes the remaining 0 to 3, or the whole row for RGB.
    for (; x + 4 <= width; x += 4) {
      const __m128i sum = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + size_t(x) * 4)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + size_t(x) * 4)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(rgba + size_t(x) * 4), sum);
    }
  }
  for (; x < width; ++x) {
    const __m128i sum = _mm_add_epi8(loadPixel(row + size_t(x) * channels), loadPixel(previous + size_t(x) * 4));
    storePixel(rgba + size_t(x) * 4, _mm_or_si128(sum, fill));
  }
}

// floor((a + b) / 2) is ~avg(~a, ~b) (avg rounds up); kept complemented, the left pixel's chain
// is one average and one subtraction a pixel: ~(x + floor) = avg(~a, ~b) - x.
void averageRow(const uint8_t* row, const uint8_t* previous, uint8_t* rgba, uint32_t width, unsigned channels,
                __m128i fill) {
  const __m128i ones = _mm_set1_epi8(-1);
  // The complement of the zeros that stand to the left of the first pixel.
  __m128i notLeft = ones;
  for (uint32_t x = 0; x < width; ++x) {
    const __m128i notAbove = _mm_xor_si128(loadPixel(previous + size_t(x) * 4), ones);
    // For left 10, above 21 and stored 5: avg(245, 234) is 240, less 5 is 235, the complement of
    // 20, which is 5 + floor(31 / 2).
    notLeft = _mm_sub_epi8(_mm_avg_epu8(notLeft, notAbove), loadPixel(row + size_t(x) * channels));
    storePixel(rgba + size_t(x) * 4, _mm_or_si128(_mm_xor_si128(notLeft, ones), fill));
  }
}

__m128i absolute16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// Each lane of the mask must be all ones or all zeros, as the comparisons give it.
__m128i select(__m128i mask, __m128i ifSet, __m128i otherwise) {
  return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, otherwise));
}

// In 16-bit lanes, one a sample.
void paethRow(const uint8_t* row, const uint8_t* previous, uint8_t* rgba, uint32_t width, unsigned channels,
              __m128i fill) {
  const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi16(0xFF);
  __m128i a = zero, c = zero;
  for (uint32_t x = 0; x < width; ++x) {
    const __m128i b = _mm_unpacklo_epi8(loadPixel(previous + size_t(x) * 4), zero);
    const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    // These sums reach from -510 to 510, too wide for byte lanes.
    const __m128i pa = absolute16(bc), pb = absolute16(ac), pc = absolute16(_mm_add_epi16(bc, ac));
    // Strict comparisons keep the tie order of paeth: b wins over c when equal, and a over both.
    const __m128i bOrC = select(_mm_cmpgt_epi16(pb, pc), c, b);
    const __m128i nearest = select(_mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc)), bOrC, a);
    const __m128i raw = _mm_unpacklo_epi8(loadPixel(row + size_t(x) * channels), zero);
    // Wraps the sum to a byte: 200 + 100 must give 44, where the pack below would saturate it to
    // 255.
    a = _mm_and_si128(_mm_add_epi16(raw, nearest), low);
    c = b;
    storePixel(rgba + size_t(x) * 4, _mm_or_si128(_mm_packus_epi16(a, zero), fill));
  }
}
#endif

}  // namespace

bool unfilterSamples(uint8_t filter, uint8_t* row, const uint8_t* previous, size_t length, unsigned pixelBytes) {
  // The minimum keeps the first loops inside a row shorter than one pixel.
  const size_t first = std::min<size_t>(pixelBytes, length);  // the bytes with no pixel to their left
  switch (filter) {
    case kNone: return true;
    case kSub:
      // Must run left to right, since the byte added is one already restored.
      for (size_t i = first; i < length; ++i) row[i] = uint8_t(row[i] + row[i - pixelBytes]);
      return true;
    case kUp:
      for (size_t i = 0; i < length; ++i) row[i] = uint8_t(row[i] + previous[i]);
      return true;
    case kAverage:
      for (size_t i = 0; i < first; ++i) row[i] = uint8_t(row[i] + (previous[i] >> 1));
      for (size_t i = first; i < length; ++i) row[i] = uint8_t(row[i] + ((row[i - pixelBytes] + previous[i]) >> 1));
      return true;
    case kPaeth:
      // With a and c zero, Paeth always picks the value above.
      for (size_t i = 0; i < first; ++i) row[i] = uint8_t(row[i] + previous[i]);
      for (size_t i = first; i < length; ++i) {
        row[i] = uint8_t(row[i] + paeth(row[i - pixelBytes], previous[i], previous[i - pixelBytes]));
      }
      return true;
    default: return false;
  }
}

bool unfilterToRgbaScalar(uint8_t filter, const uint8_t* row, const uint8_t* previousRgba, uint8_t* rgba,
                          uint32_t width, unsigned channels) {
  // Checked before anything is written, because predicted gives 0 for an unknown filter just as
  // for kNone.
  if (filter > kPaeth) return false;
  for (uint32_t x = 0; x < width; ++x) {
    uint8_t* out = rgba + size_t(x) * 4;
    const uint8_t* above = previousRgba + size_t(x) * 4;
    for (unsigned k = 0; k < channels; ++k) {
      // The above-left pixel is read after its column has been written in rgba, so the two rows
      // must be separate buffers.
      const int a = x > 0 ? (out - 4)[k] : 0, c = x > 0 ? (above - 4)[k] : 0;
      out[k] = uint8_t(row[size_t(x) * channels + k] + predicted(filter, a, above[k], c));
    }
    if (channels == 3) out[3] = 255;
  }
  return true;
}

bool unfilterToRgba(uint8_t filter, const uint8_t* row, const uint8_t* previousRgba, uint8_t* rgba, uint32_t width,
                    unsigned channels) {
#if defined(__SSE2__)
  // The top byte of the low lane lands in the fourth byte stored, alpha; zero leaves the alpha of
  // RGBA as decoded.
  const __m128i fill = channels == 3 ? _mm_cvtsi32_si128(int32_t(0xFF000000u)) : _mm_setzero_si128();
  switch (filter) {
    case kNone: noneRow(row, rgba, width, channels, fill); return true;
    case kSub: subRow(row, rgba, width, channels, fill); return true;
    case kUp: upRow(row, previousRgba, rgba, width, channels, fill); return true;
    case kAverage: averageRow(row, previousRgba, rgba, width, channels, fill); return true;
    case kPaeth: paethRow(row, previousRgba, rgba, width, channels, fill); return true;
    default: return false;
  }
#else
  return unfilterToRgbaScalar(filter, row, previousRgba, rgba, width, channels);
#endif
}

}  // namespace cli
