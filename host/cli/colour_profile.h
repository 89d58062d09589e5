// Pictures whose colours an embedded ICC profile (PNG iCCP, JPEG APP2) or a PNG's gAMA and cHRM
// describe, brought to sRGB with lcms2, as browsers show them. A profile lcms2 cannot use leaves
// the pixels as they are, as if they were sRGB already.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace cli {

// A conversion made once for a picture, for its pixels whole or for its rows as a decoder reads
// them: every part converts as it would in the whole.
class ColourConversion {
 public:
  // RGBA pixels described by an RGB or a gray profile (a gray picture's RGBA has equal colour
  // bytes), converted in place; alpha is kept. Converts nothing for a profile lcms2 cannot use.
  static ColourConversion toSrgb(const std::vector<uint8_t>& profile);
  // RGBA pixels of a power curve (sample = light ^ gamma) and the chromaticities of white and the
  // red, green and blue primaries (x, y of each, in that order), as a PNG's gAMA and cHRM give
  // them, converted in place to sRGB; alpha is kept. Converts nothing when lcms2 cannot make the
  // transform.
  static ColourConversion fromChromaticities(double gamma, const double (&chromaticities)[8]);
  // CMYK pixels (4 bytes each; inverted: 255 is no ink, as Adobe's programs store them) made
  // opaque RGBA in place. With a CMYK profile through lcms2; without one, or one it cannot use, by
  // the plain formula R = (1 - C)(1 - K) and likewise for green and blue, rounded down as
  // browsers do.
  static ColourConversion fromCmyk(const std::vector<uint8_t>& profile, bool inverted);

  ColourConversion(ColourConversion&&) noexcept;
  ColourConversion& operator=(ColourConversion&&) noexcept;
  ~ColourConversion();

  // Whether apply changes anything.
  bool converts() const;
  void apply(uint8_t* pixels, size_t count) const;

 private:
  struct Work;
  explicit ColourConversion(std::unique_ptr<Work> work);
  std::unique_ptr<Work> work_;
};

// The conversions of a whole picture. rgbaToSrgb answers whether the profile was used.
bool rgbaToSrgb(const std::vector<uint8_t>& profile, uint8_t* rgba, size_t pixels);
void cmykToRgba(const std::vector<uint8_t>& profile, bool inverted, uint8_t* pixels, size_t count);

}  // namespace cli
