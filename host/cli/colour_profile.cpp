/*
 * Converts four-byte pixels to sRGB in place, by lcms2 transforms, by tables or by a plain CMYK
 * formula. The static makers choose the way once and keep it in Work, and apply follows that
 * choice for each run of pixels it is given. A profile that cannot be used leaves RGB and gray
 * pixels untouched, while CMYK falls back to the formula. Although apply is const, it counts
 * pixels in Work and may add tables there, so calls on one RGB conversion must not overlap.
 */
#include "host/cli/colour_profile.h"

#include <utility>

#include "host/cli/colour_tables.h"
#include "host/cli/lcms_library.h"

namespace cli {
namespace {

struct ProfileClose {
  void operator()(void* profile) const { lcmsLibrary().closeProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileClose>;

struct TransformDelete {
  void operator()(void* transform) const { lcmsLibrary().deleteTransform(transform); }
};
using Transform = std::unique_ptr<void, TransformDelete>;

// Null for empty bytes as well as for bytes lcms2 refuses, so callers test one result for both.
Profile openProfile(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return nullptr;
  return Profile(lcmsLibrary().openProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size())));
}

Profile srgbProfile() { return Profile(lcmsLibrary().createSrgbProfile()); }

Transform transformToSrgb(void* from, void* srgb, cmsUInt32Number inputFormat, cmsUInt32Number outputFormat,
                          cmsUInt32Number flags) {
  // A failed sRGB profile ends as a null transform, which callers already handle.
  if (srgb == nullptr) return nullptr;
  return Transform(lcmsLibrary().createTransform(from, inputFormat, srgb, outputFormat, INTENT_PERCEPTUAL,
                                                 flags | cmsFLAGS_NOCACHE));
}

// Rounded down, as browsers compute it, so that the page and the command read such a JPEG alike.
uint8_t unInked(uint32_t ink, uint32_t black) { return uint8_t((255 - ink) * (255 - black) / 255); }

}  // namespace

// What a conversion does: one of lcms2's transforms, or the plain CMYK formula.
struct ColourConversion::Work {
  enum class Kind { none, rgb, gray, cmykProfile, cmykFormula } kind = Kind::none;
  Transform transform;
  // The RGB and gray transforms' bytes by tables, where they can be had so. An RGB one's are
  // made once enough pixels have come to pay for them, from its profiles.
  std::unique_ptr<ColourTables> tables;
  // Held only while tables may still be made: a non-null from means that the attempt is pending.
  Profile from, srgb;
  size_t converted = 0;
  bool inverted = false;

  void convertRgb(Profile rgb, Profile srgbOwn);
  void tablesWhenWorthIt(size_t count);
};

// Making an RGB conversion's tables costs about as much as lcms2 converting this many pixels.
constexpr size_t kLeastPixelsForTables = size_t(1) << 17;

// Called before each run is converted. With rows of 1000 pixels the count is 131000 after 131
// rows, below 131072; the 132nd call tries for tables, and that row already goes through them if
// they were made.
void ColourConversion::Work::tablesWhenWorthIt(size_t count) {
  if (!from) return;
  converted += count;
  if (converted < kLeastPixelsForTables) return;
  tables = ColourTables::forRgb(from.get(), srgb.get(), transform.get());
  // Released whether or not tables came, so the attempt is made once; without tables, apply stays
  // with the transform.
  from.reset();
  srgb.reset();
}

// By tables made without lcms2's transform where they can be, else by the transform (and later
// by tables checked against it).
void ColourConversion::Work::convertRgb(Profile rgb, Profile srgbOwn) {
  if (!srgbOwn) return;
  tables = ColourTables::forRgb(rgb.get(), srgbOwn.get(), nullptr);
  if (tables) {
    kind = Kind::rgb;
    return;
  }
  // The flag makes lcms2 carry the alpha byte over; by default it leaves extra channels unwritten.
  transform = transformToSrgb(rgb.get(), srgbOwn.get(), TYPE_RGBA_8, TYPE_RGBA_8, cmsFLAGS_COPY_ALPHA);
  if (!transform) return;
  kind = Kind::rgb;
  from = std::move(rgb);
  srgb = std::move(srgbOwn);
}

ColourConversion::ColourConversion(std::unique_ptr<Work> work) : work_(std::move(work)) {}
ColourConversion::ColourConversion(ColourConversion&&) noexcept = default;
ColourConversion& ColourConversion::operator=(ColourConversion&&) noexcept = default;
// Defined here because unique_ptr needs the complete Work to delete it.
ColourConversion::~ColourConversion() = default;

// Takes RGB and gray profiles; with another colour space the kind stays none. The gray profile may
// close on return, as an lcms2 transform does not need its profiles once made.
ColourConversion ColourConversion::toSrgb(const std::vector<uint8_t>& bytes) {
  std::unique_ptr<Work> work(new Work);
  Profile profile = openProfile(bytes);
  if (!profile) return ColourConversion(std::move(work));
  const cmsColorSpaceSignature space = lcmsLibrary().colourSpace(profile.get());
  Profile srgb = srgbProfile();
  if (space == cmsSigRgbData) {
    work->convertRgb(std::move(profile), std::move(srgb));
  } else if (space == cmsSigGrayData) {
    // The gray level is the red byte; each pixel's three colour bytes get the sRGB colour of it.
    work->transform = transformToSrgb(profile.get(), srgb.get(), TYPE_GRAY_8 | EXTRA_SH(3), TYPE_RGBA_8, 0);
    if (work->transform) {
      work->kind = Work::Kind::gray;
      work->tables = ColourTables::forGray(work->transform.get());
    }
  }
  return ColourConversion(std::move(work));
}

// The array holds x, y pairs for white, red, green and blue, in that order.
ColourConversion ColourConversion::fromChromaticities(double gamma, const double (&chromaticities)[8]) {
  const LcmsLibrary& lcms = lcmsLibrary();
  std::unique_ptr<Work> work(new Work);
  const double* c = chromaticities;
  const cmsCIExyY white{c[0], c[1], 1.0};
  const cmsCIExyYTRIPLE primaries{{c[2], c[3], 1.0}, {c[4], c[5], 1.0}, {c[6], c[7], 1.0}};
  // gamma is the encoding exponent, so the curve takes its inverse: 0.45455 gives about 2.2. It
  // must not be 0.
  cmsToneCurve* curve = lcms.buildGamma(nullptr, 1.0 / gamma);
  if (curve == nullptr) return ColourConversion(std::move(work));
  cmsToneCurve* curves[3] = {curve, curve, curve};
  Profile profile(lcms.createRgbProfile(&white, &primaries, curves));
  // One curve serves all three channels, so it is freed once; the profile keeps its own copies.
  lcms.freeToneCurve(curve);
  if (!profile) return ColourConversion(std::move(work));
  work->convertRgb(std::move(profile), srgbProfile());
  return ColourConversion(std::move(work));
}

ColourConversion ColourConversion::fromCmyk(const std::vector<uint8_t>& bytes, bool inverted) {
  std::unique_ptr<Work> work(new Work);
  work->inverted = inverted;
  // Set first, so that a missing, unreadable or non-CMYK profile, or a failed transform, still
  // leaves a working conversion.
  work->kind = Work::Kind::cmykFormula;
  const Profile profile = openProfile(bytes);
  if (profile && lcmsLibrary().colourSpace(profile.get()) == cmsSigCmykData) {
    // Four bytes in, four out: lcms2 converts in place.
    work->transform =
        transformToSrgb(profile.get(), srgbProfile().get(), inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, TYPE_RGBA_8, 0);
    if (work->transform) work->kind = Work::Kind::cmykProfile;
  }
  return ColourConversion(std::move(work));
}

bool ColourConversion::converts() const { return work_->kind != Work::Kind::none; }

void ColourConversion::apply(uint8_t* pixels, size_t count) const {
  work_->tablesWhenWorthIt(count);
  // Tables take precedence over the transform; CMYK conversions never have them.
  if (work_->tables) {
    work_->tables->apply(pixels, count);
    return;
  }
  switch (work_->kind) {
    case Work::Kind::none: return;
    case Work::Kind::rgb:
      lcmsLibrary().doTransform(work_->transform.get(), pixels, pixels, cmsUInt32Number(count));
      return;
    case Work::Kind::gray: {
      std::vector<uint8_t> out(count * 4);
      lcmsLibrary().doTransform(work_->transform.get(), pixels, out.data(), cmsUInt32Number(count));
      for (size_t i = 0; i < count; ++i) {
        // The fourth byte of out is not the pixel's alpha, so only the colours are copied back.
        for (int k = 0; k < 3; ++k) pixels[4 * i + k] = out[4 * i + k];
      }
      return;
    }
    case Work::Kind::cmykProfile:
      lcmsLibrary().doTransform(work_->transform.get(), pixels, pixels, cmsUInt32Number(count));
      // The fourth byte still holds black ink, which would otherwise be read as alpha.
      for (size_t i = 0; i < count; ++i) pixels[4 * i + 3] = 255;
      return;
    case Work::Kind::cmykFormula: break;
  }
  const bool inverted = work_->inverted;
  for (size_t i = 0; i < count; ++i, pixels += 4) {
    // All four inks are read before the pixel is overwritten. Inverted bytes 55 and 155 give ink
    // 200 and black 100, hence 55 * 155 / 255 = 33.
    const uint32_t c = inverted ? 255u - pixels[0] : pixels[0], m = inverted ? 255u - pixels[1] : pixels[1];
    const uint32_t y = inverted ? 255u - pixels[2] : pixels[2], k = inverted ? 255u - pixels[3] : pixels[3];
    pixels[0] = unInked(c, k);
    pixels[1] = unInked(m, k);
    pixels[2] = unInked(y, k);
    pixels[3] = 255;
  }
}

// False means that the profile was unusable and the pixels are unchanged.
bool rgbaToSrgb(const std::vector<uint8_t>& profile, uint8_t* rgba, size_t pixels) {
  const ColourConversion conversion = ColourConversion::toSrgb(profile);
  conversion.apply(rgba, pixels);
  return conversion.converts();
}

void cmykToRgba(const std::vector<uint8_t>& profile, bool inverted, uint8_t* pixels, size_t count) {
  ColourConversion::fromCmyk(profile, inverted).apply(pixels, count);
}

}  // namespace cli
