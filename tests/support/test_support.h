// Helpers shared by the tests: where the samples and scratch files are, and file bytes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace testing_support {

#if defined(_WIN32)
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// The real-world sample folder (../shared/samples), with a trailing separator. Inline, so that
// the folder the test program was built with (LORQ_SAMPLES_DIR) is the one used.
inline std::string samplesDir() {
#if defined(LORQ_SAMPLES_DIR)
  return std::string(LORQ_SAMPLES_DIR) + kPathSeparator;
#else
  return std::string("../shared/samples") + kPathSeparator;
#endif
}

// A file name in the test program's scratch folder (LORQ_SCRATCH_DIR, inline for the same reason).
// The environment variable of that name, when set, names another folder: a second run of the
// same program at the same time (under valgrind) then keeps its files apart.
inline std::string scratchPath(const std::string& name) {
  if (const char* folder = std::getenv("LORQ_SCRATCH_DIR")) return std::string(folder) + kPathSeparator + name;
#if defined(LORQ_SCRATCH_DIR)
  return std::string(LORQ_SCRATCH_DIR) + kPathSeparator + name;
#else
  return name;
#endif
}
bool fileExists(const std::string& path);
std::vector<uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

#if defined(LORQ_MODULE_PATH)
inline std::string modulePath() { return LORQ_MODULE_PATH; }
#endif

}  // namespace testing_support

// Skips the current test loudly when the sample folder is missing.
#define LORQ_REQUIRE_SAMPLES()                                                         \
  do {                                                                                 \
    if (!::testing_support::fileExists(::testing_support::samplesDir() + "README.md")) \
      GTEST_SKIP() << "sample folder missing: " << ::testing_support::samplesDir();    \
  } while (0)
