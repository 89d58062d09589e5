// The command's libm functions (host/cli/lazy_math.cpp) answer what libm's own answer, bit for
// bit and with the same errno, each forwarding to its namesake.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The handle is opened once and never closed, so function pointers taken from it stay valid for
// the whole run. A failed load gives null, which the first test asserts against.
void* libm() {
  static void* const library = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
  return library;
}

// Looking the name up through this handle finds the library's definition even though the test
// program has a function of the same name. The caller names the exact signature, because dlsym
// cannot check it, and must test for null.
template <typename Function>
Function* libmOwn(const char* name) {
  return reinterpret_cast<Function*>(dlsym(libm(), name));
}

// Comparing bit patterns tells 0.0 from -0.0 and lets a NaN equal an identical NaN; == does
// neither.
uint64_t bitsOf(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

const double kInf = std::numeric_limits<double>::infinity();
const std::vector<double> kValues = {0.0,     -0.0,      0.5, -0.5,  1.0,    -1.0, 2.5,   -2.5,        3.0e-310,
                                     1.0e300, 0.0031308, 2.4, 709.9, -745.2, kInf, -kInf, std::nan("")};

// One argument: the value and errno of the command's function against libm's own.
void expectSameAsLibm(double (*command)(double), const char* name) {
  SCOPED_TRACE(name);
  double (*const own)(double) = libmOwn<double(double)>(name);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(reinterpret_cast<void*>(command), reinterpret_cast<void*>(own)) << "the command's own form is tested";
  for (double x : kValues) {
    // A successful call need not reset errno, so it is zeroed before each call and saved before
    // the second one can overwrite it.
    errno = 0;
    const double ours = command(x);
    const int ourError = errno;
    errno = 0;
    const double theirs = own(x);
    EXPECT_EQ(bitsOf(ours), bitsOf(theirs)) << x;
    EXPECT_EQ(ourError, errno) << x;
  }
}

void expectSameAsLibm(double (*command)(double, double), const char* name) {
  SCOPED_TRACE(name);
  double (*const own)(double, double) = libmOwn<double(double, double)>(name);
  ASSERT_NE(own, nullptr);
  for (double x : kValues) {
    // Every ordered pair is tried, 17 x 17 = 289 calls, since pow and atan2 treat their two
    // arguments differently.
    for (double y : kValues) {
      errno = 0;
      const double ours = command(x, y);
      const int ourError = errno;
      errno = 0;
      EXPECT_EQ(bitsOf(ours), bitsOf(own(x, y))) << x << ", " << y;
      EXPECT_EQ(ourError, errno) << x << ", " << y;
    }
  }
}

TEST(LazyMath, EachFunctionAnswersAsLibmDoes) {
  ASSERT_NE(libm(), nullptr);
  // The cast picks the double overload where <cmath> also declares float and long double ones.
  expectSameAsLibm(static_cast<double (*)(double)>(&::exp), "exp");
  expectSameAsLibm(static_cast<double (*)(double)>(&::floor), "floor");
  expectSameAsLibm(static_cast<double (*)(double)>(&::log), "log");
  expectSameAsLibm(static_cast<double (*)(double)>(&::log10), "log10");
  expectSameAsLibm(static_cast<double (*)(double)>(&::log2), "log2");
  expectSameAsLibm(static_cast<double (*)(double)>(&::round), "round");
  expectSameAsLibm(static_cast<double (*)(double)>(&::sqrt), "sqrt");
  expectSameAsLibm(static_cast<double (*)(double, double)>(&::atan2), "atan2");
  expectSameAsLibm(static_cast<double (*)(double, double)>(&::pow), "pow");
}

TEST(LazyMath, FunctionsWithTwoAnswersAndSinglePrecision) {
  auto* const ownFrexp = libmOwn<double(double, int*)>("frexp");
  auto* const ownModf = libmOwn<double(double, double*)>("modf");
  auto* const ownPowf = libmOwn<float(float, float)>("powf");
  ASSERT_TRUE(ownFrexp && ownModf && ownPowf);
  double (*const frexpHere)(double, int*) = &::frexp;
  double (*const modfHere)(double, double*) = &::modf;
  float (*const powfHere)(float, float) = &::powf;
  for (double x : kValues) {
    // Both exponents start equal because C leaves frexp's exponent unspecified for infinities and
    // NaN.
    int ourExponent = 0, theirExponent = 0;
    EXPECT_EQ(bitsOf(frexpHere(x, &ourExponent)), bitsOf(ownFrexp(x, &theirExponent))) << x;
    EXPECT_EQ(ourExponent, theirExponent) << x;
    double ourWhole = 0, theirWhole = 0;
    EXPECT_EQ(bitsOf(modfHere(x, &ourWhole)), bitsOf(ownModf(x, &theirWhole))) << x;
    EXPECT_EQ(bitsOf(ourWhole), bitsOf(theirWhole)) << x;
    for (double y : kValues) {
      const float ours = powfHere(float(x), float(y)), theirs = ownPowf(float(x), float(y));
      EXPECT_EQ(std::memcmp(&ours, &theirs, sizeof ours), 0) << x << ", " << y;
    }
  }
}

}  // namespace
