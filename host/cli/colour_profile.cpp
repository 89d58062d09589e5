#include "host/cli/colour_profile.h"

#include <lcms2.h>

#include <memory>

namespace cli {
namespace {

struct ProfileClose {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileClose>;

struct TransformDelete {
  void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, TransformDelete>;

Profile openProfile(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return nullptr;
  return Profile(cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size())));
}

// lcms2 reports what it cannot do through a handler; lorq treats every such profile as absent.
void quietly() { cmsSetLogErrorHandler(nullptr); }

Transform toSrgb(void* from, cmsUInt32Number inputFormat, cmsUInt32Number outputFormat, cmsUInt32Number flags) {
  const Profile srgb(cmsCreate_sRGBProfile());
  if (!srgb) return nullptr;
  return Transform(
      cmsCreateTransform(from, inputFormat, srgb.get(), outputFormat, INTENT_PERCEPTUAL, flags | cmsFLAGS_NOCACHE));
}

// Rounded down, as browsers compute it, so that the page and the command read such a JPEG alike.
uint8_t unInked(uint32_t ink, uint32_t black) { return uint8_t((255 - ink) * (255 - black) / 255); }

}  // namespace

bool rgbaToSrgb(const std::vector<uint8_t>& bytes, uint8_t* rgba, size_t pixels) {
  quietly();
  const Profile profile = openProfile(bytes);
  if (!profile) return false;
  const cmsColorSpaceSignature space = cmsGetColorSpace(profile.get());
  if (space == cmsSigRgbData) {
    const Transform transform = toSrgb(profile.get(), TYPE_RGBA_8, TYPE_RGBA_8, cmsFLAGS_COPY_ALPHA);
    if (!transform) return false;
    cmsDoTransform(transform.get(), rgba, rgba, cmsUInt32Number(pixels));
    return true;
  }
  if (space != cmsSigGrayData) return false;
  // The gray level is the red byte; each pixel's three colour bytes get the sRGB colour of it.
  const Transform transform = toSrgb(profile.get(), TYPE_GRAY_8 | EXTRA_SH(3), TYPE_RGBA_8, 0);
  if (!transform) return false;
  std::vector<uint8_t> out(pixels * 4);
  cmsDoTransform(transform.get(), rgba, out.data(), cmsUInt32Number(pixels));
  for (size_t i = 0; i < pixels; ++i) {
    for (int k = 0; k < 3; ++k) rgba[4 * i + k] = out[4 * i + k];
  }
  return true;
}

bool chromaticitiesToSrgb(double gamma, const double (&chromaticities)[8], uint8_t* rgba, size_t pixels) {
  quietly();
  const double* c = chromaticities;
  const cmsCIExyY white{c[0], c[1], 1.0};
  const cmsCIExyYTRIPLE primaries{{c[2], c[3], 1.0}, {c[4], c[5], 1.0}, {c[6], c[7], 1.0}};
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.0 / gamma);
  if (curve == nullptr) return false;
  cmsToneCurve* curves[3] = {curve, curve, curve};
  const Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(curve);
  if (!profile) return false;
  const Transform transform = toSrgb(profile.get(), TYPE_RGBA_8, TYPE_RGBA_8, cmsFLAGS_COPY_ALPHA);
  if (!transform) return false;
  cmsDoTransform(transform.get(), rgba, rgba, cmsUInt32Number(pixels));
  return true;
}

void cmykToRgba(const std::vector<uint8_t>& bytes, bool inverted, uint8_t* pixels, size_t count) {
  quietly();
  const Profile profile = openProfile(bytes);
  if (profile && cmsGetColorSpace(profile.get()) == cmsSigCmykData) {
    // Four bytes in, four out: lcms2 converts in place.
    const Transform transform = toSrgb(profile.get(), inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, TYPE_RGBA_8, 0);
    if (transform) {
      cmsDoTransform(transform.get(), pixels, pixels, cmsUInt32Number(count));
      for (size_t i = 0; i < count; ++i) pixels[4 * i + 3] = 255;
      return;
    }
  }
  for (size_t i = 0; i < count; ++i, pixels += 4) {
    const uint32_t c = inverted ? 255u - pixels[0] : pixels[0], m = inverted ? 255u - pixels[1] : pixels[1];
    const uint32_t y = inverted ? 255u - pixels[2] : pixels[2], k = inverted ? 255u - pixels[3] : pixels[3];
    pixels[0] = unInked(c, k);
    pixels[1] = unInked(m, k);
    pixels[2] = unInked(y, k);
    pixels[3] = 255;
  }
}

}  // namespace cli
