// The few functions of the C library's libm that the command's own code and its picture libraries
// call, each forwarding to libm's own, which is opened at the first such call: opening, mapping and
// relocating libm at the start costs 60-80 us of every run, and a logo's or a small JPEG's
// conversion calls none of them. libm's own functions do the work, so every answer is the one it
// gives; only the command is linked with these (LORQ_RUNTIME_WITHIN), and modules and libraries
// it opens later bind to libm themselves.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

void* mathLibrary() {
  static void* const library = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "lorq: libm.so.6 could not be opened (%s)\n", dlerror());
    std::abort();
  }
  return library;
}

template <typename Function>
Function* mathFunction(const char* name) {
  void* const address = dlsym(mathLibrary(), name);
  if (address == nullptr) {
    std::fprintf(stderr, "lorq: libm.so.6 has no %s\n", name);
    std::abort();
  }
  return reinterpret_cast<Function*>(address);
}

}  // namespace

extern "C" {

double atan2(double y, double x) noexcept {
  static auto* const function = mathFunction<double(double, double)>("atan2");
  return function(y, x);
}

double exp(double x) noexcept {
  static auto* const function = mathFunction<double(double)>("exp");
  return function(x);
}

double floor(double x) noexcept {
  static auto* const function = mathFunction<double(double)>("floor");
  return function(x);
}

double frexp(double x, int* exponent) noexcept {
  static auto* const function = mathFunction<double(double, int*)>("frexp");
  return function(x, exponent);
}

double log(double x) noexcept {
  static auto* const function = mathFunction<double(double)>("log");
  return function(x);
}

double log10(double x) noexcept {
  static auto* const function = mathFunction<double(double)>("log10");
  return function(x);
}

double log2(double x) noexcept {
  static auto* const function = mathFunction<double(double)>("log2");
  return function(x);
}

double modf(double x, double* whole) noexcept {
  static auto* const function = mathFunction<double(double, double*)>("modf");
  return function(x, whole);
}

double pow(double x, double y) noexcept {
  static auto* const function = mathFunction<double(double, double)>("pow");
  return function(x, y);
}

float powf(float x, float y) noexcept {
  static auto* const function = mathFunction<float(float, float)>("powf");
  return function(x, y);
}

double round(double x) noexcept {
  static auto* const function = mathFunction<double(double)>("round");
  return function(x);
}

double sqrt(double x) noexcept {
  static auto* const function = mathFunction<double(double)>("sqrt");
  return function(x);
}

}  // extern "C"
