// Peak memory of one save, measured in a fresh process: a 4000 x 3000 photo-like frame saved to
// a memory block through the module, and the process's resident peak (VmHWM) read before and
// after. Prints the frame's size, the peak, and what the save added on top of the frame.
//
// Usage: save_peak_memory [32|24] [dither|plain] [wbmp|otb]   ($LORQ_FILTER: another module)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "bench_pictures.h"
#include "host/filter_module.h"
#include "host/host_document.h"
#include "interface/image_frame.h"
#include "interface/result_codes.h"
#include "interface/save_options.h"

namespace {

// A field of /proc/self/status in kibibytes (0 when it cannot be read).
uint64_t statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
      return std::strtoull(line.c_str() + length + 1, nullptr, 10);
    }
  }
  return 0;
}

double mib(uint64_t kib) { return double(kib) / 1024.0; }

}  // namespace

int main(int argc, char** argv) {
  const uint32_t bits = argc > 1 && std::strcmp(argv[1], "24") == 0 ? 24 : 32;
  const uint8_t dither = argc > 2 && std::strcmp(argv[2], "plain") == 0 ? 0 : 1;
  const bool otb = argc > 3 && std::strcmp(argv[3], "otb") == 0;

  // The module built with the benchmarks, or the one $LORQ_FILTER names.
  const char* chosen = std::getenv("LORQ_FILTER");
  const char* path = chosen != nullptr && *chosen != 0 ? chosen : LORQ_MODULE_PATH;
  std::string error;
  std::unique_ptr<host::FilterModule> module = host::FilterModule::open(path, &error);
  if (module == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", path, error.c_str());
    return 1;
  }
  const uint32_t width = bench::kWidth, height = bench::kHeight;
  const size_t frameBytes = size_t(width) * height * (bits / 8);
  uint8_t* pixels = static_cast<uint8_t*>(std::malloc(frameBytes));
  if (pixels == nullptr) return 1;
  bench::fillPhotoLike(pixels, width, height, bits / 8);

  host::HostDocument document(otb ? OTA : WBM);
  document.setMemoryOutput(false);
  auto* frame = new ImageFrame(pixels, width, height, false);
  if (bits == 24) frame->setPixels(pixels, 24, width, height, 1);
  document.addFrame(frame);
  glib::WBMSave wbmpOptions;
  glib::OTASave otbOptions;
  glib::ImageSave* options = otb ? static_cast<glib::ImageSave*>(&otbOptions) : &wbmpOptions;
  options->dither = dither;

  const uint64_t before = statusKiB("VmHWM");
  const uint32_t result = module->saveImageData("", &document.doc(), options);
  const uint64_t after = statusKiB("VmHWM");
  if (result != RCOK) {
    std::fprintf(stderr, "the save failed: %08x\n", result);
    return 1;
  }
  std::printf("save of a %ux%u %u-bit frame, %s, to %s in memory (%u bytes written)\n", width, height, bits,
              dither ? "dithered" : "undithered", otb ? "OTB" : "WBMP", document->memSize);
  std::printf("frame              %8.1f MiB\n", double(frameBytes) / 1048576.0);
  std::printf("peak before save   %8.1f MiB (the frame, the module, the process)\n", mib(before));
  std::printf("peak of the save   %8.1f MiB\n", mib(after));
  std::printf("added by the save  %8.1f MiB (index buffer %.1f MiB, output %.1f MiB)\n", mib(after - before),
              double(width) * height / 1048576.0, double(document->memSize) / 1048576.0);
  document.doc().frames.count = 0;
  delete frame;
  std::free(pixels);
  return 0;
}
