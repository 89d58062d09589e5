// Speed of the module's exports as a host calls them, with memory input and output so that disk
// and process start-up do not count: loads of WBMP and OTB into a reused host buffer, and saves
// of frames of every depth. Each benchmark reports megapixels per second ("MP/s"). $LORQ_FILTER
// names another build of the module to measure instead. Rates are per second of wall-clock time,
// as the stand-in of the cross build measures them (a thread's CPU time takes some 100 us to read
// under Wine), so that lorq.so's and lorq.dll's figures are of the same kind; by default the
// library would divide by CPU time, which leaves out the time the process waits for a core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "host/filter_module.h"
#include "host/host_document.h"
#include "interface/image_frame.h"
#include "interface/result_codes.h"
#include "interface/save_options.h"

namespace {

// The module built with the benchmarks, or the one $LORQ_FILTER names (to compare two builds).
const char* modulePath() {
  const char* chosen = std::getenv("LORQ_FILTER");
  return chosen != nullptr && *chosen != 0 ? chosen : LORQ_MODULE_PATH;
}

host::FilterModule& filter() {
  static std::string error;
  static std::unique_ptr<host::FilterModule> module = host::FilterModule::open(modulePath(), &error);
  if (module == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", modulePath(), error.c_str());
    std::exit(1);
  }
  return *module;
}

// The host's pixel buffer, allocated once, touched, and handed out again for every load; freePixels
// keeps it. The page faults of a fresh allocation are the host's cost, not the filter's.
struct WarmBuffer {
  void* block = nullptr;
  size_t size = 0;
} warm;

extern "C" void* warmAllocPixels(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t) {
  const size_t bytes = (size_t(width) * height * bitsPerPixel + 7) / 8;
  if (bytes > warm.size) {
    std::free(warm.block);
    warm.block = std::malloc(bytes);
    if (warm.block == nullptr) return nullptr;
    std::memset(warm.block, 0, bytes);
    warm.size = bytes;
  }
  return warm.block;
}

extern "C" void warmFreePixels(void*) {}

void setRate(benchmark::State& state, uint32_t width, uint32_t height) {
  state.counters["MP/s"] =
      benchmark::Counter(double(width) * height / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void dropFrames(ImageDoc& doc) {
  for (uint32_t i = 0; i < doc.frames.count; ++i) delete static_cast<ImageFrame*>(doc.frames.items[i]);
  doc.frames.count = 0;
}

void loadFile(benchmark::State& state, uint32_t formatId, const std::vector<uint8_t>& file, uint32_t width,
              uint32_t height) {
  host::HostDocument document(formatId);
  document.setMemoryInput(file);
  ImageDoc& doc = document.doc();
  doc.allocPixels = &warmAllocPixels;
  doc.freePixels = &warmFreePixels;
  const LoadImageDataFn load = filter().loadImageData;
  for (auto _ : state) {
    const uint32_t result = load("", &doc);
    if (result != RCOK) state.SkipWithError("the load failed");
    benchmark::DoNotOptimize(doc.frames.items);
    dropFrames(doc);
  }
  setRate(state, width, height);
}

void BM_LoadWbmp(benchmark::State& state, uint32_t width, uint32_t height) {
  const std::vector<uint8_t> file = bench::wbmpFile(width, height);
  loadFile(state, WBM, file, width, height);
}

void BM_LoadOtb(benchmark::State& state, uint32_t width, uint32_t height) {
  const std::vector<uint8_t> file = bench::otbFile(width, height);
  loadFile(state, OTA, file, width, height);
}

// A frame over pixels the benchmark keeps: 32 bits as given, other depths through setPixels with
// rows padded to 4 bytes (the generated rows already are, for these widths).
struct FrameSource {
  const uint8_t* pixels;
  uint32_t bitCount;
  uint32_t width;
  uint32_t height;
};

ImageFrame* frameOver(const FrameSource& source) {
  void* pixels = const_cast<uint8_t*>(source.pixels);
  auto* frame = new ImageFrame(pixels, source.width, source.height, false);
  if (source.bitCount != 32) frame->setPixels(pixels, source.bitCount, source.width, source.height, 1);
  if (source.bitCount == 8) bench::fillCubePalette(frame->palette.entries);
  if (source.bitCount == 1) {
    std::memcpy(frame->palette.entries[0], "\0\0\0\xFF", 4);
    std::memcpy(frame->palette.entries[1], "\xFF\xFF\xFF\xFF", 4);
  }
  return frame;
}

// Each iteration saves a fresh frame over the same pixels (a save reduces its frame in place) to
// a memory block of the C heap.
void saveFrames(benchmark::State& state, const FrameSource& source, uint32_t formatId, uint8_t dither) {
  glib::WBMSave wbmp;
  glib::OTASave otb;
  glib::ImageSave* options = formatId == OTA ? static_cast<glib::ImageSave*>(&otb) : &wbmp;
  options->dither = dither;
  const SaveImageDataFn save = filter().saveImageData;
  for (auto _ : state) {
    state.PauseTiming();
    auto document = std::make_unique<host::HostDocument>(formatId);
    document->setMemoryOutput(false);
    document->addFrame(frameOver(source));
    state.ResumeTiming();

    const uint32_t result = save("", &document->doc(), options);
    benchmark::DoNotOptimize(document->doc().memData);

    state.PauseTiming();
    if (result != RCOK) state.SkipWithError("the save failed");
    document.reset();
    state.ResumeTiming();
  }
  setRate(state, source.width, source.height);
}

const std::vector<uint8_t>& photo32() {
  static const std::vector<uint8_t> pixels = bench::photoLike(bench::kWidth, bench::kHeight, 4);
  return pixels;
}

void BM_SavePhoto(benchmark::State& state, uint32_t bits, uint32_t formatId, uint8_t dither) {
  static const std::vector<uint8_t> photo24 = bench::photoLike(bench::kWidth, bench::kHeight, 3);
  static const std::vector<uint8_t> palette8 = bench::indexedPhotoLike(bench::kWidth, bench::kHeight);
  static const std::vector<uint8_t> bits1 = bench::randomBits(bench::kWidth, bench::kHeight, true);
  const uint8_t* pixels = bits == 32   ? photo32().data()
                          : bits == 24 ? photo24.data()
                          : bits == 8  ? palette8.data()
                                       : bits1.data();
  saveFrames(state, {pixels, bits, bench::kWidth, bench::kHeight}, formatId, dither);
}

// A strip as long as the picture has pixels: no cost may grow with the longest side.
void BM_SaveStrip(benchmark::State& state, uint32_t width) {
  static std::vector<uint8_t> strip;
  strip = bench::photoLike(width, 1, 4);
  saveFrames(state, {strip.data(), 32, width, 1}, WBM, 1);
}

void BM_SaveLogo(benchmark::State& state, uint32_t formatId) {
  static const std::vector<uint8_t> logo = bench::photoLike(bench::kLogoWidth, bench::kLogoHeight, 4);
  saveFrames(state, {logo.data(), 32, bench::kLogoWidth, bench::kLogoHeight}, formatId, 1);
}

}  // namespace

using bench::kHeight;
using bench::kLogoHeight;
using bench::kLogoWidth;
using bench::kWidth;

BENCHMARK_CAPTURE(BM_LoadWbmp, 4000x3000, kWidth, kHeight)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LoadOtb, 4000x3000, kWidth, kHeight)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LoadWbmp, 72x28, kLogoWidth, kLogoHeight)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LoadOtb, 72x28, kLogoWidth, kLogoHeight)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SavePhoto, Wbmp32BitDithered, 32, WBM, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SavePhoto, Wbmp32BitUndithered, 32, WBM, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SavePhoto, Otb32BitDithered, 32, OTA, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SavePhoto, Wbmp24BitDithered, 24, WBM, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SavePhoto, Wbmp24BitUndithered, 24, WBM, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SavePhoto, Wbmp8BitPaletteDithered, 8, WBM, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SavePhoto, Wbmp1Bit, 1, WBM, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SaveStrip, 20000x1, 20000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SaveStrip, 12000000x1, 12000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SaveLogo, Wbmp72x28, WBM)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SaveLogo, Otb72x28, OTA)->Unit(benchmark::kMicrosecond)->UseRealTime();
