// GetFileInfo and LoadImageData of both formats over arbitrary bytes in memory, through the real
// module's exports as a host calls them. A host pixel budget turns huge headers into refused
// buffers (OMEM) instead of exhausting memory. Besides crashes, leaks and sanitizer reports, a
// broken promise is a finding: a load never answers IERR, and every host pixel buffer is either
// released exactly once or held by the one new frame.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/filter_module.h"
#include "interface/format_info.h"
#include "interface/result_codes.h"
#include "test_host.h"

namespace {

constexpr uint64_t kPixelBudget = 4u << 20;  // bytes of one host buffer

// Fails the run in a way every fuzzing engine (and the replay program) reports.
void check(bool promise) {
  if (!promise) __builtin_trap();
}

bool oneOf(uint32_t result, std::initializer_list<uint32_t> codes) {
  for (uint32_t code : codes) {
    if (result == code) return true;
  }
  return false;
}

host::FilterModule& filter() {
  static std::unique_ptr<host::FilterModule> module = [] {
    std::string error;
    auto opened = host::FilterModule::open(LORQ_MODULE_PATH, &error);
    if (opened == nullptr) std::fprintf(stderr, "load_fuzzer: cannot load the module: %s\n", error.c_str());
    check(opened != nullptr && opened->getFileInfo != nullptr && opened->loadImageData != nullptr);
    test_host::setPixelBudget(kPixelBudget);
    return opened;
  }();
  return *module;
}

void checkInformation(uint32_t formatId, const std::vector<uint8_t>& bytes) {
  test_host::TestDocument document(formatId);
  document.setMemoryInput(bytes);
  glib::PHNInfo* record = nullptr;
  const uint32_t result = filter().getFileInfo("", &document.doc(), &record);
  std::unique_ptr<glib::PHNInfo> owned(record);
  check(oneOf(result, {RCOK, BADI}));
  check(record != nullptr);
  if (result == RCOK) check(record->description != nullptr && record->fileSize == bytes.size());
}

// stopAt: the progress report (1-based) at which the host asks to stop; 0 never.
void checkLoad(uint32_t formatId, const std::vector<uint8_t>& bytes, uint32_t stopAt) {
  test_host::pixelCounts().reset();
  test_host::TestDocument document(formatId);
  document.setMemoryInput(bytes);
  document.enableProgress();
  test_host::ProgressRecorder recorder(stopAt);
  const uint32_t result = filter().loadImageData("", &document.doc());
  check(oneOf(result, {RCOK, BADI, OMEM, UNSF, USRA}));
  const test_host::CallbackCounts& pixels = test_host::pixelCounts();
  if (result == RCOK) {
    check(document.frameCount() == 1 && pixels.allocations == 1 && pixels.releases == 0);
    test_host::countedFreePixels(document.frame(0).pixels);  // the host's buffer: the frame does not own it
  } else {
    check(document.frameCount() == 0 && pixels.outstanding() == 0 && pixels.releases <= 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  filter();  // loaded before the first input, so that its coverage counts from the start
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;  // memory input needs a byte: a memSize of 0 selects a file
  const std::vector<uint8_t> bytes(data, data + size);
  const uint32_t stopAt = uint32_t(size % 5);
  for (uint32_t formatId : {WBM, OTA}) {
    checkInformation(formatId, bytes);
    checkLoad(formatId, bytes, stopAt);
  }
  return 0;
}
