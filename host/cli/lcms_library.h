// lcms2, opened the first time a picture's colours need it. Most pictures carry no profile, and
// each shared object the command opened at its start would cost every run a fraction of a
// millisecond.
#pragma once

#include <lcms2.h>
#include <lcms2_plugin.h>

namespace cli {

// The functions of lcms2 that the colour conversions call.
struct LcmsLibrary {
  decltype(&cmsOpenProfileFromMem) openProfileFromMem = nullptr;
  decltype(&cmsCloseProfile) closeProfile = nullptr;
  decltype(&cmsCreate_sRGBProfile) createSrgbProfile = nullptr;
  decltype(&cmsCreateRGBProfile) createRgbProfile = nullptr;
  decltype(&cmsGetColorSpace) colourSpace = nullptr;
  decltype(&cmsBuildGamma) buildGamma = nullptr;
  decltype(&cmsFreeToneCurve) freeToneCurve = nullptr;
  decltype(&cmsCreateTransform) createTransform = nullptr;
  decltype(&cmsDeleteTransform) deleteTransform = nullptr;
  decltype(&cmsDoTransform) doTransform = nullptr;
  // What the tables of a matrix/curve conversion are made of (host/cli/colour_tables.h).
  decltype(&cmsGetPCS) pcs = nullptr;
  decltype(&cmsIsMatrixShaper) isMatrixShaper = nullptr;
  decltype(&cmsIsTag) isTag = nullptr;
  decltype(&cmsReadTag) readTag = nullptr;
  decltype(&cmsReverseToneCurve) reverseToneCurve = nullptr;
  decltype(&cmsEvalToneCurveFloat) evalToneCurveFloat = nullptr;
  decltype(&_cmsMAT3inverse) inverse = nullptr;
  decltype(&_cmsMAT3per) product = nullptr;
  decltype(&cmsGetEncodedCMMversion) version = nullptr;
};

// lcms2, opened once per process with its error reports silenced (lorq treats a profile lcms2
// cannot use as absent). Throws a Failure (unsupported) when it cannot be opened.
const LcmsLibrary& lcmsLibrary();

}  // namespace cli
