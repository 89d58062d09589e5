/*
 * Loads lcms2 at run time and hands out one table of its functions. The first call to
 * lcmsLibrary() opens the library and looks up each function by name; later calls reuse the stored
 * outcome. A failure is stored too, so later calls throw again without another try.
 */
#include "host/cli/lcms_library.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "host/cli/exit_status.h"

namespace cli {
namespace {

// The pointer's type comes from the field passed in and the cast checks nothing, so name must be
// that same function's.
template <typename Function>
bool find(void* module, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(dlsym(module, name));
  return *function != nullptr;
}

struct Opened {
  // Complete only when error is empty.
  LcmsLibrary functions;
  std::string error;  // why it could not be opened, or empty
};

Opened open() {
  Opened opened;
  void* module = dlopen("liblcms2.so.2", RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    // Read before any other dl call can replace the text; the fallback keeps error from staying
    // empty, which would count as success.
    const char* why = dlerror();
    opened.error = why ? why : "not found";
    return opened;
  }
  LcmsLibrary& l = opened.functions;
  decltype(&cmsSetLogErrorHandler) setLogErrorHandler = nullptr;
  const bool found =
      find(module, "cmsOpenProfileFromMem", &l.openProfileFromMem) &&
      find(module, "cmsCloseProfile", &l.closeProfile) && find(module, "cmsCreate_sRGBProfile", &l.createSrgbProfile) &&
      find(module, "cmsCreateRGBProfile", &l.createRgbProfile) && find(module, "cmsGetColorSpace", &l.colourSpace) &&
      find(module, "cmsBuildGamma", &l.buildGamma) && find(module, "cmsFreeToneCurve", &l.freeToneCurve) &&
      find(module, "cmsCreateTransform", &l.createTransform) &&
      find(module, "cmsDeleteTransform", &l.deleteTransform) && find(module, "cmsDoTransform", &l.doTransform) &&
      find(module, "cmsGetPCS", &l.pcs) && find(module, "cmsIsMatrixShaper", &l.isMatrixShaper) &&
      find(module, "cmsIsTag", &l.isTag) && find(module, "cmsReadTag", &l.readTag) &&
      find(module, "cmsReverseToneCurve", &l.reverseToneCurve) &&
      find(module, "cmsEvalToneCurveFloat", &l.evalToneCurveFloat) && find(module, "_cmsMAT3inverse", &l.inverse) &&
      find(module, "_cmsMAT3per", &l.product) && find(module, "cmsGetEncodedCMMversion", &l.version) &&
      find(module, "cmsSetLogErrorHandler", &setLogErrorHandler);
  if (!found) {
    opened.error = "a function is missing";
    return opened;
  }
  setLogErrorHandler(nullptr);
  return opened;
}

}  // namespace

const LcmsLibrary& lcmsLibrary() {
  static Opened opened;
  static std::once_flag once;
  std::call_once(once, [] { opened = open(); });
  // Thrown outside call_once, which would take an exception as not done and run open() again on
  // the next call.
  if (!opened.error.empty()) {
    throw Failure(ExitStatus::unsupported,
                  "lcms2, which converts a picture's colours, cannot be opened (" + opened.error + ")");
  }
  return opened.functions;
}

}  // namespace cli
