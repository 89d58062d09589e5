#include "test_support.h"

#include <cstdio>

namespace testing_support {

namespace {
#if defined(_WIN32)
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif
}  // namespace

std::string samplesDir() {
#if defined(LORQ_SAMPLES_DIR)
  return std::string(LORQ_SAMPLES_DIR) + kSeparator;
#else
  return std::string("../shared/samples") + kSeparator;
#endif
}

std::string scratchPath(const std::string& name) {
#if defined(LORQ_SCRATCH_DIR)
  return std::string(LORQ_SCRATCH_DIR) + kSeparator + name;
#else
  return name;
#endif
}

bool fileExists(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace testing_support
