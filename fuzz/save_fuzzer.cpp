// Saves of arbitrary small frames: depth, size, palette, pixels, reduction settings, save options,
// memory-block sizes and host answers all come from the input. Each frame is saved through the
// real module's SaveImageData to memory, as a host calls it; a save that answers RCOK must give a
// file of the expected length that loads back through LoadImageData at the same size. Any other
// broken promise, crash, leak or sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/filter_module.h"
#include "interface/image_frame.h"
#include "interface/result_codes.h"
#include "interface/save_options.h"
#include "test_host.h"

namespace {

// Reads the input front to back; past its end every value is 0.
class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  void bytes(uint8_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i) out[i] = byte();
  }
  // The rest of the input, repeated to fill count bytes (zeros when nothing is left).
  std::vector<uint8_t> fill(size_t count) {
    std::vector<uint8_t> out(count, 0);
    const size_t left = size_ - at_;
    for (size_t i = 0; left != 0 && i < count; ++i) out[i] = data_[at_ + i % left];
    at_ = size_;
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Depths the save handles, refuses or never expects.
constexpr uint32_t kDepths[] = {1, 4, 8, 24, 32, 16, 0, 2};

class OtherSave : public glib::ImageSave {};

// Fails the run in a way every fuzzing engine reports.
void check(bool promise) {
  if (!promise) __builtin_trap();
}

host::FilterModule& filter() {
  static std::unique_ptr<host::FilterModule> module = [] {
    std::string error;
    auto opened = host::FilterModule::open(LORQ_MODULE_PATH, &error);
    check(opened != nullptr && opened->saveImageData != nullptr && opened->loadImageData != nullptr);
    return opened;
  }();
  return *module;
}

bool knownResult(uint32_t result) {
  for (uint32_t code : {RCOK, BADA, IERR, NSUP, OMEM, USRA, WERR}) {
    if (result == code) return true;
  }
  return false;
}

struct Settings {
  uint32_t bitCount, width, height;
  uint8_t optionsKind;  // 0 WBMP, 1 OTB, 2 none, 3 another type
  bool withFrame;
};

// Loads the saved bytes back; they must give a frame of the saved size.
void checkLoadsBack(const Settings& settings, uint32_t formatId, const std::vector<uint8_t>& file) {
  test_host::TestDocument document(formatId);
  document.setMemoryInput(file);
  const uint32_t result = filter().loadImageData("", &document.doc());
  if (settings.width == 0 || settings.height == 0) {
    check(result == BADI);  // both readers refuse a size of 0
    return;
  }
  check(result == RCOK && document.frameCount() == 1);
  ImageFrame& frame = document.frame(0);
  check(frame.width == settings.width && frame.height == settings.height);
  test_host::countedFreePixels(frame.pixels);  // the host's buffer: the loaded frame does not own it
}

void checkSaved(const Settings& settings, uint32_t result, test_host::TestDocument& document) {
  check(knownResult(result));
  if (settings.optionsKind >= 2) {
    check(result == NSUP);
    return;
  }
  if (!settings.withFrame) {
    check(result == BADA);
    return;
  }
  if (result != RCOK) return;
  const ImageFrame& frame = document.frame(0);
  check(frame.bitCount == 1 || frame.bitCount == 8);
  const uint32_t formatId = settings.optionsKind == 1 ? OTA : WBM;
  const std::vector<uint8_t> file = document.memoryOutput();
  const size_t rows = size_t(settings.height) * ((settings.width + 7) / 8);
  const size_t header = formatId == OTA ? 6 : 4;  // WBMP: sizes below 128 take one byte each
  check(file.size() == header + rows);
  checkLoadsBack(settings, formatId, file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader input(data, size);
  const uint8_t choice = input.byte();
  Settings settings{};
  settings.optionsKind = choice & 3;
  settings.withFrame = (choice & 4) == 0;
  const bool hostCallbacks = (choice & 8) == 0;
  const bool progress = (choice & 16) != 0;
  settings.bitCount = kDepths[input.byte() % 8];
  settings.width = input.byte() % 128;
  settings.height = input.byte() % 64;

  glib::WBMSave wbmp;
  glib::OTASave otb;
  OtherSave other;
  glib::ImageSave* options[] = {&wbmp, &otb, nullptr, &other};
  const uint8_t optionBytes = input.byte();
  for (glib::ImageSave* o : {static_cast<glib::ImageSave*>(&wbmp), static_cast<glib::ImageSave*>(&otb)}) {
    o->dither = optionBytes & 1;
    o->grayOutput = (optionBytes >> 1) & 1;
    o->treeDepth = int8_t(input.byte()) % 12;
  }
  const uint8_t frameBytes = input.byte();
  const uint32_t memInitialSize = input.byte();
  const uint32_t memGrowBy = input.byte();
  const uint32_t memoryFailAt = input.byte() % 8;  // 0: every block is granted
  const uint32_t progressStopAt = input.byte() % 8;

  // Room for the frame's rows whichever layout its alignRows setting gives them.
  const size_t stride = (size_t(settings.width) * settings.bitCount + 31) / 32 * 4;
  std::vector<uint8_t> pixels;
  uint8_t palette[256][4];
  input.bytes(&palette[0][0], sizeof palette);
  pixels = input.fill(stride * settings.height);

  test_host::memoryCounts().reset();
  test_host::memoryCounts().refusals.arm({memoryFailAt});
  {
    test_host::TestDocument document(0);
    if (settings.withFrame) {
      auto* frame = new ImageFrame(pixels.empty() ? nullptr : pixels.data(), settings.width, settings.height, false);
      if (settings.bitCount != 32) {
        frame->setPixels(pixels.empty() ? nullptr : pixels.data(), settings.bitCount, settings.width, settings.height,
                         1);
      }
      frame->palette.alignRows = frameBytes & 1;
      frame->palette.skipTransparent = (frameBytes >> 1) & 1;
      frame->palette.grayscale = (frameBytes >> 2) & 1;
      std::memcpy(frame->palette.entries, palette, sizeof palette);
      document.addFrame(frame);
    }
    document.setMemoryOutput(hostCallbacks, memInitialSize, memGrowBy);
    if (progress) document.enableProgress();
    test_host::ProgressRecorder recorder(progressStopAt);
    const uint32_t result = filter().saveImageData("", &document.doc(), options[settings.optionsKind]);
    checkSaved(settings, result, document);
  }
  test_host::memoryCounts().reset();
  return 0;
}
