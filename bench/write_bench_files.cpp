// Writes the benchmark inputs as files for the side-by-side run with other tools (peers.sh):
// photo.ppm (4000 x 3000, 24 bits), big.wbmp and big.otb (4000 x 3000), logo.ppm (72 x 28, two
// colours, drawn) and strip.ppm (20000 x 1).
//
// Usage: write_bench_files DIR
#include <cstdio>
#include <string>
#include <vector>

#include "bench_pictures.h"

namespace {

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

std::vector<uint8_t> ppm(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb) {
  const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  std::vector<uint8_t> file(header.begin(), header.end());
  file.insert(file.end(), rgb.begin(), rgb.end());
  return file;
}

// Dark bars and a frame on a light ground, as a drawn operator logo.
std::vector<uint8_t> logoPixels() {
  std::vector<uint8_t> rgb(size_t(bench::kLogoWidth) * bench::kLogoHeight * 3, 240);
  for (uint32_t y = 0; y < bench::kLogoHeight; ++y) {
    for (uint32_t x = 0; x < bench::kLogoWidth; ++x) {
      const bool border = x == 0 || y == 0 || x + 1 == bench::kLogoWidth || y + 1 == bench::kLogoHeight;
      const bool bar = y > 5 && y < 22 && (x / 6) % 2 == 1;
      if (border || bar) {
        uint8_t* p = &rgb[(size_t(y) * bench::kLogoWidth + x) * 3];
        p[0] = 20, p[1] = 20, p[2] = 60;
      }
    }
  }
  return rgb;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_bench_files DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const bool ok = writeFile(dir + "/photo.ppm",
                            ppm(bench::kWidth, bench::kHeight, bench::photoLike(bench::kWidth, bench::kHeight, 3))) &&
                  writeFile(dir + "/big.wbmp", bench::wbmpFile(bench::kWidth, bench::kHeight)) &&
                  writeFile(dir + "/big.otb", bench::otbFile(bench::kWidth, bench::kHeight)) &&
                  writeFile(dir + "/logo.ppm", ppm(bench::kLogoWidth, bench::kLogoHeight, logoPixels())) &&
                  writeFile(dir + "/strip.ppm", ppm(20000, 1, bench::photoLike(20000, 1, 3)));
  if (!ok) std::fprintf(stderr, "write_bench_files: cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
