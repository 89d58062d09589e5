// An 8-bit colour conversion to sRGB done by tables, giving the bytes lcms2's transform gives.
// lcms2 reduces a transform between two matrix/curve RGB profiles to such tables itself, but
// runs each pixel through its generic machinery (unpacking to 16 bits, a call per pixel,
// packing), ~10-16 ns a pixel: most of the time of a 12 MP PNG with gAMA and cHRM. The tables
// here are computed from the profiles as lcms2 computes its own (the same curve evaluations,
// matrix products and roundings), and checked against the transform on a few thousand colours
// before they are used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <lcms2.h>

namespace cli {

class ColourTables {
 public:
  // For `transform`, made by lcms2 from the RGB profile `from` to its own sRGB profile `srgb`
  // (RGBA bytes, perceptual intent): tables that give its bytes, or null where the profiles are
  // of another kind or a probe of the transform disagrees. Without a transform (whose making
  // costs lcms2 ~4 ms), the tables of a matrix are made unprobed where lcms2 is the version whose
  // computation they follow (2.14, against which the test compares them on millions of colours).
  static std::unique_ptr<ColourTables> forRgb(void* from, void* srgb, void* transform);
  // For a transform of a gray level (each pixel's first byte) to RGBA: its 256 colours.
  static std::unique_ptr<ColourTables> forGray(void* transform);

  // Which vector instructions apply uses: the best the processor has, SSE2 at most (as on
  // processors without AVX-512's byte permutes), or none. Each form is tested.
  enum class Vectors { best, sse2, none };
  // RGBA pixels in place, alpha kept.
  void apply(uint8_t* rgba, size_t count, Vectors vectors = Vectors::best) const;

 private:
  enum class Form { perChannel, matrix, gray };
  explicit ColourTables(Form form) : form_(form) {}
  void applyPerChannel(uint8_t* rgba, size_t count, Vectors vectors) const;
  void applyPerChannelScalar(uint8_t* rgba, size_t count) const;
  void applyMatrix(uint8_t* rgba, size_t count, Vectors vectors) const;
  void applyMatrixScalar(uint8_t* rgba, size_t count) const;
  static size_t matrixByPermutes(const ColourTables& tables, uint8_t* rgba, size_t count);
  bool agreesWith(void* transform) const;
  bool joinCurves(const cmsToneCurve* const (&from)[3], const cmsToneCurve* const (&srgb)[3]);

  Form form_;
  // perChannel and gray: each output byte of a channel's input byte (gray: of the first byte).
  uint8_t direct_[3][256] = {};
  // matrix: each channel's curve to linear light in 1.14 fixed point, the 3x3 matrix in 1.14,
  // and each channel's encoding of a clipped 1.14 linear value, 0 to 16384.
  int32_t linear_[3][256] = {};
  uint8_t linearBytes_[3][2][256] = {};  // the low and high bytes of linear_, for byte permutes
  int32_t matrix_[3][3] = {};
  uint8_t encoded_[3][16385 + 3] = {};  // 3 bytes more: a gather reads 4 at the last index
  bool fitsIn16Bits_ = false;           // every coefficient and linear value: for the vector form
};

}  // namespace cli
