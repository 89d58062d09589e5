#include "host/cli/colour_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include "host/cli/lcms_library.h"
#include "platform/vector_state.h"

namespace cli {
namespace {

// lcms2's rounding of a value of 0 to 65535 to 16 bits: its fast floor adds 1.5 * 2^36, which
// rounds the value to 16 fraction bits (to even), then takes the integer part of that.
uint16_t quickSaturateWord(double value) {
  value += 0.5;
  if (value <= 0) return 0;
  if (value >= 65535.0) return 0xFFFF;
  const double shifted = (value - 32767.0) + 68719476736.0 * 1.5;
  uint64_t bits = 0;
  std::memcpy(&bits, &shifted, sizeof bits);
  const auto low = int32_t(uint32_t(bits));
  return uint16_t((low >> 16) + 32767);
}

// lcms2's byte of a 16-bit value.
uint8_t byteOfWord(uint32_t word) { return uint8_t(((word * 65281u + 8388608u) >> 24) & 0xFFu); }

// A value in fixed point with 14 fraction bits, or false when its magnitude is above `limit`
// (a damaged profile's colorants and curves can be any float, which no integer holds).
bool toFixed14(double value, int32_t limit, int32_t* fixed) {
  const double scaled = std::floor(value * 16384.0 + 0.5);
  if (!(std::fabs(scaled) <= double(limit))) return false;
  *fixed = int32_t(scaled);
  return true;
}

// The columns are the red, green and blue colorants in XYZ.
bool colorants(void* profile, cmsMAT3* matrix) {
  const LcmsLibrary& lcms = lcmsLibrary();
  const auto* red = static_cast<const cmsCIEXYZ*>(lcms.readTag(profile, cmsSigRedColorantTag));
  const auto* green = static_cast<const cmsCIEXYZ*>(lcms.readTag(profile, cmsSigGreenColorantTag));
  const auto* blue = static_cast<const cmsCIEXYZ*>(lcms.readTag(profile, cmsSigBlueColorantTag));
  if (red == nullptr || green == nullptr || blue == nullptr) return false;
  *matrix = {{{{red->X, green->X, blue->X}}, {{red->Y, green->Y, blue->Y}}, {{red->Z, green->Z, blue->Z}}}};
  return true;
}

// From linear light of `from` to linear light of sRGB, as lcms2 joins its two matrices: each
// scaled for XYZ's 1.15 encoding, the sRGB one inverted, then their product.
bool joinedMatrix(void* from, void* srgb, cmsMAT3* joined) {
  const LcmsLibrary& lcms = lcmsLibrary();
  cmsMAT3 in, out, inverse;
  if (!colorants(from, &in) || !colorants(srgb, &out) || !lcms.inverse(&out, &inverse)) return false;
  const double largestXyz = 1.0 + 32767.0 / 32768.0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      in.v[i].n[j] *= 1.0 / largestXyz;
      inverse.v[i].n[j] *= largestXyz;
    }
  }
  lcms.product(joined, &inverse, &in);
  return true;
}

// lcms2 drops a matrix this close to the identity and joins the curves on either side of it.
bool nearIdentity(const cmsMAT3& matrix) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (std::fabs(matrix.v[i].n[j] - (i == j ? 1.0 : 0.0)) >= 1.0 / 65535.0) return false;
    }
  }
  return true;
}

// The three curves of a profile, red, green, blue.
bool curves(void* profile, const cmsToneCurve* (&out)[3]) {
  const cmsTagSignature tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  for (int k = 0; k < 3; ++k) {
    out[k] = static_cast<const cmsToneCurve*>(lcmsLibrary().readTag(profile, tags[k]));
    if (out[k] == nullptr) return false;
  }
  return true;
}

// Colours a transform and its tables are compared on: every gray, a grid of 16 levels a channel
// with both ends, and pseudo-random colours; alpha is kept by both.
std::vector<uint8_t> probeColours() {
  std::vector<uint8_t> rgba;
  const auto add = [&rgba](uint32_t r, uint32_t g, uint32_t b) {
    rgba.insert(rgba.end(), {uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(r ^ 0x5A)});
  };
  for (uint32_t level = 0; level < 256; ++level) add(level, level, level);
  for (uint32_t r = 0; r < 256; r += 17) {
    for (uint32_t g = 0; g < 256; g += 17) {
      for (uint32_t b = 0; b < 256; b += 17) add(r, g, b);
    }
  }
  uint32_t state = 12345;
  for (int i = 0; i < 8192; ++i) {
    state = state * 1664525u + 1013904223u;
    add(state >> 24, (state >> 16) & 255, (state >> 8) & 255);
  }
  return rgba;
}

// Whether the tables' sums stay in 32 bits, as lcms2 computes them.
bool fitsIn32Bits(const int32_t (&matrix)[3][3], const int32_t (&linear)[3][256]) {
  int64_t most = 0;
  for (const auto& channel : linear) {
    for (const int32_t value : channel) most = std::max<int64_t>(most, std::llabs(value));
  }
  for (const auto& row : matrix) {
    const int64_t sum = (std::llabs(row[0]) + std::llabs(row[1]) + std::llabs(row[2])) * most + 0x2000;
    if (sum > INT32_MAX) return false;
  }
  return true;
}

// Whether the tables' values are all 16-bit lanes, for the vector form.
bool fitsIn16Bits(const int32_t (&matrix)[3][3], const int32_t (&linear)[3][256]) {
  for (const auto& row : matrix) {
    for (const int32_t value : row) {
      if (value < INT16_MIN || value > INT16_MAX) return false;
    }
  }
  for (const auto& channel : linear) {
    for (const int32_t value : channel) {
      if (value < 0 || value > INT16_MAX) return false;
    }
  }
  return true;
}

// lcms2's interpolation in a 16-bit table of `points` entries at a 16-bit value.
uint16_t interpolated(const std::vector<uint16_t>& table, uint32_t value) {
  const uint32_t domain = uint32_t(table.size() - 1);
  if (value == 0xFFFF) return table[domain];
  uint32_t at = domain * value;
  at += (at + 0x7FFF) / 0xFFFF;  // to 16.16 fixed point over the domain
  const uint32_t cell = at >> 16, rest = at & 0xFFFF;
  const uint32_t low = table[cell], high = table[cell + 1];
  return uint16_t((((high - low) * rest + 0x8000) >> 16) + low);
}

// The lcms2 whose making of matrix/curve tables these follow step by step.
constexpr int kFollowedVersion = 2140;

}  // namespace

std::unique_ptr<ColourTables> ColourTables::forRgb(void* from, void* srgb, void* transform) {
  const LcmsLibrary& lcms = lcmsLibrary();
  // A profile whose curves and matrix lcms2 uses: none of the tables that take their place.
  if (lcms.pcs(from) != cmsSigXYZData || !lcms.isMatrixShaper(from) || lcms.isTag(from, cmsSigAToB0Tag) ||
      lcms.isTag(from, cmsSigDToB0Tag)) {
    return nullptr;
  }
  cmsMAT3 joined;
  const cmsToneCurve* fromCurves[3];
  const cmsToneCurve* srgbCurves[3];
  if (!joinedMatrix(from, srgb, &joined) || !curves(from, fromCurves) || !curves(srgb, srgbCurves)) return nullptr;
  for (const cmsToneCurve* curve : fromCurves) {
    // A black other than zero light brings in lcms2's black point compensation.
    if (lcms.evalToneCurveFloat(curve, 0.0f) != 0.0f) return nullptr;
  }
  std::unique_ptr<ColourTables> tables;
  if (transform == nullptr && lcms.version() != kFollowedVersion) return nullptr;
  if (nearIdentity(joined) && transform != nullptr) {
    // lcms2's conversion is then one table a channel: the grays give it.
    tables.reset(new ColourTables(Form::perChannel));
    std::vector<uint8_t> grays(256 * 4);
    for (uint32_t level = 0; level < 256; ++level) std::memset(&grays[4 * level], int(level), 4);
    lcms.doTransform(transform, grays.data(), grays.data(), 256);
    for (uint32_t level = 0; level < 256; ++level) {
      for (int k = 0; k < 3; ++k) tables->direct_[k][level] = grays[4 * level + k];
    }
  } else if (nearIdentity(joined)) {
    tables.reset(new ColourTables(Form::perChannel));
    if (!tables->joinCurves(fromCurves, srgbCurves)) return nullptr;
  } else {
    tables.reset(new ColourTables(Form::matrix));
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        if (!toFixed14(joined.v[i].n[j], INT32_MAX / 4, &tables->matrix_[i][j])) return nullptr;
      }
    }
    for (int k = 0; k < 3; ++k) {
      for (int i = 0; i < 256; ++i) {
        const float linear = lcms.evalToneCurveFloat(fromCurves[k], float(i / 255.0));
        if (!toFixed14(linear, INT32_MAX, &tables->linear_[k][i])) return nullptr;
        tables->linearBytes_[k][0][i] = uint8_t(tables->linear_[k][i]);
        tables->linearBytes_[k][1][i] = uint8_t(tables->linear_[k][i] >> 8);
      }
      if (k > 0 && srgbCurves[k] == srgbCurves[0]) {
        // sRGB's channels share one curve: its encoding is evaluated once.
        std::memcpy(tables->encoded_[k], tables->encoded_[0], sizeof tables->encoded_[k]);
        continue;
      }
      cmsToneCurve* encoding = lcms.reverseToneCurve(srgbCurves[k]);
      if (encoding == nullptr) return nullptr;
      for (int i = 0; i <= 16384; ++i) {
        const float value = lcms.evalToneCurveFloat(encoding, float(i / 16384.0));
        const float clipped = value < 0 ? 0.0f : value > 1.0f ? 1.0f : value;
        tables->encoded_[k][i] = byteOfWord(quickSaturateWord(clipped * 65535.0));
      }
      lcms.freeToneCurve(encoding);
    }
    if (!fitsIn32Bits(tables->matrix_, tables->linear_)) return nullptr;
    tables->fitsIn16Bits_ = fitsIn16Bits(tables->matrix_, tables->linear_);
  }
  if (transform != nullptr && !tables->agreesWith(transform)) return nullptr;
  return tables;
}

// lcms2's joining of a channel's two curves for 8-bit samples: both evaluated in floating point
// at 4096 points into a 16-bit table, which is read by interpolation at each byte's 16-bit
// value; a table within 15 of the straight line is taken for no change.
bool ColourTables::joinCurves(const cmsToneCurve* const (&from)[3], const cmsToneCurve* const (&srgb)[3]) {
  const LcmsLibrary& lcms = lcmsLibrary();
  constexpr uint32_t kPoints = 4096;
  std::vector<uint16_t> joined[3];
  bool straight = true;
  for (int k = 0; k < 3; ++k) {
    if (k > 0 && from[k] == from[0] && srgb[k] == srgb[0]) {
      joined[k] = joined[0];  // the same two curves (a gAMA's profile has one for all channels)
      continue;
    }
    cmsToneCurve* encoding = lcms.reverseToneCurve(srgb[k]);
    if (encoding == nullptr) return false;
    joined[k].resize(kPoints);
    for (uint32_t i = 0; i < kPoints; ++i) {
      const auto x = float(double(i) / (kPoints - 1));
      const float y = lcms.evalToneCurveFloat(encoding, lcms.evalToneCurveFloat(from[k], x));
      joined[k][i] = quickSaturateWord(y * 65535.0);
      const uint16_t line = quickSaturateWord(double(i) * 65535.0 / double(kPoints - 1));
      if (std::abs(int(joined[k][i]) - int(line)) > 0x0F) straight = false;
    }
    lcms.freeToneCurve(encoding);
  }
  for (int k = 0; k < 3; ++k) {
    for (uint32_t level = 0; level < 256; ++level) {
      direct_[k][level] = straight ? uint8_t(level) : byteOfWord(interpolated(joined[k], level * 257));
    }
  }
  return true;
}

std::unique_ptr<ColourTables> ColourTables::forGray(void* transform) {
  std::unique_ptr<ColourTables> tables(new ColourTables(Form::gray));
  std::vector<uint8_t> in(256 * 4), out(256 * 4);
  for (uint32_t level = 0; level < 256; ++level) in[4 * level] = uint8_t(level);
  lcmsLibrary().doTransform(transform, in.data(), out.data(), 256);
  for (uint32_t level = 0; level < 256; ++level) {
    for (int k = 0; k < 3; ++k) tables->direct_[k][level] = out[4 * level + k];
  }
  return tables;
}

bool ColourTables::agreesWith(void* transform) const {
  std::vector<uint8_t> theirs = probeColours();
  std::vector<uint8_t> ours = theirs;
  lcmsLibrary().doTransform(transform, theirs.data(), theirs.data(), cmsUInt32Number(theirs.size() / 4));
  apply(ours.data(), ours.size() / 4);
  return ours == theirs;
}

void ColourTables::apply(uint8_t* rgba, size_t count, Vectors vectors) const {
  switch (form_) {
    case Form::matrix: applyMatrix(rgba, count, vectors); return;
    case Form::perChannel: applyPerChannel(rgba, count, vectors); return;
    case Form::gray:
      for (uint8_t* p = rgba; p != rgba + 4 * count; p += 4) {
        const uint8_t level = p[0];
        p[0] = direct_[0][level];
        p[1] = direct_[1][level];
        p[2] = direct_[2][level];
      }
      return;
  }
}

void ColourTables::applyPerChannelScalar(uint8_t* rgba, size_t count) const {
  for (uint8_t* p = rgba; p != rgba + 4 * count; p += 4) {
    p[0] = direct_[0][p[0]];
    p[1] = direct_[1][p[1]];
    p[2] = direct_[2][p[2]];
  }
}

namespace {

#if defined(__x86_64__)
// Whether the processor has AVX-512's byte permutes (VBMI) and the system keeps the registers,
// asked once.
bool hasByteTableVectors() {
  unsigned int a, b, c, d;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  if ((b & bit_AVX512F) == 0 || (b & bit_AVX512BW) == 0 || (c & bit_AVX512VBMI) == 0) return false;
  return platform::systemKeepsVectorState(platform::kAvx512State);
}

// Sixteen pixels a vector: each channel's 256-byte table in four registers, looked up by two
// two-register byte permutes (the low 7 bits of each byte) chosen between by its top bit, and
// kept only in that channel's bytes. Returns how many pixels it converted.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t perChannelByPermutes(const uint8_t (&direct)[3][256],
                                                                                   uint8_t* rgba, size_t count) {
  __m512i table[3][4];
  for (int c = 0; c < 3; ++c) {
    for (int q = 0; q < 4; ++q) table[c][q] = _mm512_loadu_si512(direct[c] + 64 * q);
  }
  const __mmask64 channel[3] = {0x1111111111111111ull, 0x2222222222222222ull, 0x4444444444444444ull};
  const size_t whole = count & ~size_t(15);
  for (uint8_t* p = rgba; p != rgba + 4 * whole; p += 64) {
    const __m512i in = _mm512_loadu_si512(p);
    const __mmask64 high = _mm512_movepi8_mask(in);
    __m512i out = in;
    for (int c = 0; c < 3; ++c) {
      const __m512i low = _mm512_permutex2var_epi8(table[c][0], in, table[c][1]);
      const __m512i upper = _mm512_permutex2var_epi8(table[c][2], in, table[c][3]);
      out = _mm512_mask_mov_epi8(out, channel[c] & ~high, low);
      out = _mm512_mask_mov_epi8(out, channel[c] & high, upper);
    }
    _mm512_storeu_si512(p, out);
  }
  return whole;
}
#endif

}  // namespace

// GCC 12 takes the undefined starting value of its AVX-512 intrinsics for an uninitialised one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#if defined(__x86_64__)
namespace {

// Each byte of `in` looked up in a 256-byte table; `high` holds each byte's top bit.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i byteLookUp(const uint8_t* table, __m512i in,
                                                                                 __mmask64 high) {
  const __m512i low = _mm512_permutex2var_epi8(_mm512_loadu_si512(table), in, _mm512_loadu_si512(table + 64));
  const __m512i upper = _mm512_permutex2var_epi8(_mm512_loadu_si512(table + 128), in, _mm512_loadu_si512(table + 192));
  return _mm512_mask_blend_epi8(high, low, upper);
}

}  // namespace

// Sixteen pixels a vector: the linear values' low and high bytes looked up as in
// perChannelByPermutes, the matrix by vpmaddwd as in the SSE2 form, the encodings gathered
// (four bytes read at each index, of which the first is kept: the tables have room after their
// end for that). Returns how many pixels it converted.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t ColourTables::matrixByPermutes(const ColourTables& tables,
                                                                                             uint8_t* rgba,
                                                                                             size_t count) {
  const auto pair = [](int32_t low, int32_t high) { return int32_t((uint32_t(uint16_t(high)) << 16) | uint16_t(low)); };
  const auto& m = tables.matrix_;
  __m512i rg[3], b1[3];
  for (int k = 0; k < 3; ++k) {
    rg[k] = _mm512_set1_epi32(pair(m[k][0], m[k][1]));
    b1[k] = _mm512_set1_epi32(pair(m[k][2], 0x2000));
  }
  const __m512i most = _mm512_set1_epi32(16384), zero = _mm512_setzero_si512(), byte = _mm512_set1_epi32(0xFF);
  const __m512i alpha = _mm512_set1_epi32(int32_t(0xFF000000u)), one = _mm512_set1_epi32(0x10000);
  const size_t whole = count & ~size_t(15);
  for (uint8_t* p = rgba; p != rgba + 4 * whole; p += 64) {
    const __m512i in = _mm512_loadu_si512(p);
    const __mmask64 high = _mm512_movepi8_mask(in);
    __m512i linear[3];
    for (int c = 0; c < 3; ++c) {
      const __m512i low = _mm512_srli_epi32(byteLookUp(tables.linearBytes_[c][0], in, high), 8 * c);
      const __m512i upper = _mm512_srli_epi32(byteLookUp(tables.linearBytes_[c][1], in, high), 8 * c);
      linear[c] = _mm512_or_si512(_mm512_and_si512(low, byte), _mm512_slli_epi32(_mm512_and_si512(upper, byte), 8));
    }
    const __m512i redGreen = _mm512_or_si512(linear[0], _mm512_slli_epi32(linear[1], 16));
    const __m512i blueOne = _mm512_or_si512(linear[2], one);
    __m512i out = _mm512_and_si512(in, alpha);
    for (int k = 0; k < 3; ++k) {
      __m512i sum = _mm512_add_epi32(_mm512_madd_epi16(redGreen, rg[k]), _mm512_madd_epi16(blueOne, b1[k]));
      sum = _mm512_min_epi32(_mm512_max_epi32(_mm512_srai_epi32(sum, 14), zero), most);
      const __m512i encoded = _mm512_and_si512(_mm512_i32gather_epi32(sum, tables.encoded_[k], 1), byte);
      out = _mm512_or_si512(out, _mm512_slli_epi32(encoded, 8 * k));
    }
    _mm512_storeu_si512(p, out);
  }
  return whole;
}
#endif
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void ColourTables::applyPerChannel(uint8_t* rgba, size_t count, Vectors vectors) const {
#if defined(__x86_64__)
  static const bool permutes = hasByteTableVectors();
  if (permutes && vectors == Vectors::best) {
    const size_t done = perChannelByPermutes(direct_, rgba, count);
    rgba += 4 * done;
    count -= done;
  }
#endif
  applyPerChannelScalar(rgba, count);
}

namespace {

int32_t clippedIndex(int32_t sum) {
  const int32_t index = sum >> 14;
  return index < 0 ? 0 : index > 16384 ? 16384 : index;
}

}  // namespace

// lcms2's evaluation of its matrix/curve tables for 8-bit samples, the sums rounded at 1.14.
// The coefficients are held in locals: a byte stored through `rgba` could alias them.
void ColourTables::applyMatrixScalar(uint8_t* rgba, size_t count) const {
  const int32_t m00 = matrix_[0][0], m01 = matrix_[0][1], m02 = matrix_[0][2];
  const int32_t m10 = matrix_[1][0], m11 = matrix_[1][1], m12 = matrix_[1][2];
  const int32_t m20 = matrix_[2][0], m21 = matrix_[2][1], m22 = matrix_[2][2];
  const int32_t *linearR = linear_[0], *linearG = linear_[1], *linearB = linear_[2];
  const uint8_t *encodedR = encoded_[0], *encodedG = encoded_[1], *encodedB = encoded_[2];
  for (uint8_t* p = rgba; p != rgba + 4 * count; p += 4) {
    const int32_t r = linearR[p[0]], g = linearG[p[1]], b = linearB[p[2]];
    const uint8_t red = encodedR[clippedIndex(m00 * r + m01 * g + m02 * b + 0x2000)];
    const uint8_t green = encodedG[clippedIndex(m10 * r + m11 * g + m12 * b + 0x2000)];
    const uint8_t blue = encodedB[clippedIndex(m20 * r + m21 * g + m22 * b + 0x2000)];
    p[0] = red;
    p[1] = green;
    p[2] = blue;
  }
}

void ColourTables::applyMatrix(uint8_t* rgba, size_t count, Vectors vectors) const {
  if (!fitsIn16Bits_ || vectors == Vectors::none) return applyMatrixScalar(rgba, count);
#if defined(__x86_64__)
  static const bool permutes = hasByteTableVectors();
  if (permutes && vectors == Vectors::best) {
    const size_t done = matrixByPermutes(*this, rgba, count);
    rgba += 4 * done;
    count -= done;
  }
#endif
#if defined(__SSE2__)
  // Four pixels at a time: (r, g) and (b, 1) as pairs of 16-bit lanes, each multiplied and
  // summed in 32 bits by one pmaddwd per pair of coefficients; the clipping in 16 bits (the
  // sums after the shift saturate beyond 16 bits, and are clipped to 0..16384 either way).
  const auto pair = [](int32_t low, int32_t high) {
    return _mm_set1_epi32(int32_t((uint32_t(uint16_t(high)) << 16) | uint16_t(low)));
  };
  const __m128i rg[3] = {pair(matrix_[0][0], matrix_[0][1]), pair(matrix_[1][0], matrix_[1][1]),
                         pair(matrix_[2][0], matrix_[2][1])};
  const __m128i b1[3] = {pair(matrix_[0][2], 0x2000), pair(matrix_[1][2], 0x2000), pair(matrix_[2][2], 0x2000)};
  const __m128i most = _mm_set1_epi16(16384), zero = _mm_setzero_si128();
  const int32_t *linearR = linear_[0], *linearG = linear_[1], *linearB = linear_[2];
  const uint8_t *encodedR = encoded_[0], *encodedG = encoded_[1], *encodedB = encoded_[2];
  const size_t whole = count & ~size_t(3);
  alignas(16) int16_t index[16];
  for (uint8_t* p = rgba; p != rgba + 4 * whole; p += 16) {
    const __m128i redGreen = _mm_setr_epi16(int16_t(linearR[p[0]]), int16_t(linearG[p[1]]), int16_t(linearR[p[4]]),
                                            int16_t(linearG[p[5]]), int16_t(linearR[p[8]]), int16_t(linearG[p[9]]),
                                            int16_t(linearR[p[12]]), int16_t(linearG[p[13]]));
    const __m128i blueOne = _mm_setr_epi16(int16_t(linearB[p[2]]), 1, int16_t(linearB[p[6]]), 1,
                                           int16_t(linearB[p[10]]), 1, int16_t(linearB[p[14]]), 1);
    __m128i sums[3];
    for (int k = 0; k < 3; ++k) {
      sums[k] = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(redGreen, rg[k]), _mm_madd_epi16(blueOne, b1[k])), 14);
    }
    const __m128i first = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(sums[0], sums[1]), zero), most);
    const __m128i last = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(sums[2], sums[2]), zero), most);
    _mm_store_si128(reinterpret_cast<__m128i*>(index), first);
    _mm_store_si128(reinterpret_cast<__m128i*>(index + 8), last);
    for (int i = 0; i < 4; ++i) {
      p[4 * i] = encodedR[index[i]];
      p[4 * i + 1] = encodedG[index[4 + i]];
      p[4 * i + 2] = encodedB[index[8 + i]];
    }
  }
  applyMatrixScalar(rgba + 4 * whole, count - whole);
#else
  applyMatrixScalar(rgba, count);
#endif
}

}  // namespace cli
