// The built module, loaded once per test program through host/ as a host loads it, and the
// calls that boundary tests make through its exports. Only for programs registered with MODULE
// (they link lorq_host and know the module's path).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "file_formats.h"
#include "host/filter_module.h"
#include "image_bytes.h"
#include "interface/format_info.h"
#include "interface/result_codes.h"
#include "test_host.h"
#include "test_support.h"

namespace testing_support {

// The module, or none with a test failure saying why.
inline host::FilterModule* loadedFilter() {
  static std::string error;
  static std::unique_ptr<host::FilterModule> module = host::FilterModule::open(modulePath(), &error);
  EXPECT_NE(module, nullptr) << error;
  return module.get();
}

// An information record that the test owns, as the host owns it after GetFileInfo.
using InfoRecord = std::unique_ptr<glib::PHNInfo>;

// How a test hands its bytes to the filter: as a file named by a path, or as a memory block.
enum class Input { File, Memory };

inline const char* inputName(Input input) { return input == Input::File ? "File" : "Memory"; }

// The parameters of a suite over both formats, each from a file and from memory, and their names
// ("WBMPFromFile", ...).
using FormatAndInput = std::tuple<FileFormat, Input>;

inline auto bothFormatsAndInputs() {
  return ::testing::Combine(::testing::ValuesIn(bothFormats()), ::testing::Values(Input::File, Input::Memory));
}

inline std::string formatAndInputName(const ::testing::TestParamInfo<FormatAndInput>& test) {
  return std::string(std::get<0>(test.param).name) + "From" + inputName(std::get<1>(test.param));
}

// A scratch file for the running test, named after it so that test programs running at the same
// time do not share it.
inline std::string scratchFileForTest(const char* suffix = "") {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name() + suffix;
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return scratchPath(name);
}

// Hands the bytes to the document as the input says; answers the path to pass to the export.
inline std::string provideInput(test_host::TestDocument& document, Input input, const std::vector<uint8_t>& bytes) {
  if (input == Input::Memory) {
    document.setMemoryInput(bytes);
    return "";
  }
  const std::string path = scratchFileForTest(".input");
  writeFile(path, bytes);
  return path;
}

// GetFileInfo of the bytes; *info receives the record (none when the call made none).
inline uint32_t readInfo(Input input, uint32_t formatId, const std::vector<uint8_t>& bytes, InfoRecord* info) {
  test_host::TestDocument document(formatId);
  const std::string path = provideInput(document, input, bytes);
  glib::PHNInfo* record = nullptr;
  const uint32_t result = loadedFilter()->getFileInfo(path.c_str(), &document.doc(), &record);
  info->reset(record);
  return result;
}

// LoadImageData of the bytes into the document (whose formatId the test has set).
inline uint32_t loadInto(test_host::TestDocument& document, Input input, const std::vector<uint8_t>& bytes) {
  const std::string path = provideInput(document, input, bytes);
  return loadedFilter()->loadImageData(path.c_str(), &document.doc());
}

// A host document that, like a real host, releases the pixel buffers of its loaded frames
// (which the frames do not own) before the frames go.
class LoadingDocument : public test_host::TestDocument {
 public:
  explicit LoadingDocument(uint32_t formatId, uint32_t frameCapacity = 0, uint32_t frameGrowBy = 1)
      : TestDocument(formatId, frameCapacity, frameGrowBy) {}
  ~LoadingDocument() {
    for (uint32_t i = 0; i < frameCount(); ++i) {
      if (!frame(i).ownsPixels) test_host::countedFreePixels(frame(i).pixels);
    }
  }
  // The pixels of frame i as little-endian values of their four bytes.
  std::vector<uint32_t> pixels(uint32_t i) { return pixelsAt(frame(i).pixels, frame(i).width, frame(i).height); }
};

inline uint32_t infoFromFile(uint32_t formatId, const std::string& path, InfoRecord* info) {
  test_host::TestDocument document(formatId);
  glib::PHNInfo* record = nullptr;
  const uint32_t result = loadedFilter()->getFileInfo(path.c_str(), &document.doc(), &record);
  info->reset(record);
  return result;
}

// The code as its four letters, for readable expectations: EXPECT_EQ(code(r), "BADI").
inline std::string code(uint32_t result) { return resultName(result).text; }

}  // namespace testing_support
