// Read and write errors of the file streams, through the module as a host calls it: a save to a
// full device, a path that names a folder, and a file whose bytes cannot be read.
#include <gtest/gtest.h>

#include <string>

#include "reliability_cases.h"

namespace {

using namespace testing_support;
using namespace reliability;

const std::string& scratchFolder() {
  static const std::string folder = [] {
    std::string path = scratchPath("");
    while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    return path;
  }();
  return folder;
}

// A small frame fits the C library's buffer whole, so its bytes reach the device only when the
// file is closed; a large one fails while the rows are written.
struct FullDeviceCase {
  const char* name;
  uint32_t width, height;
};
const FullDeviceCase kFullDeviceCases[] = {{"small", 8, 2}, {"large", 640, 480}};

TEST(WriteErrors, ASaveToAFullDeviceAnswersWerr) {
#if defined(_WIN32)
  GTEST_SKIP() << "no full device on Windows";
#else
  for (const FullDeviceCase& c : kFullDeviceCases) {
    for (const Format& format : bothFormats()) {
      SCOPED_TRACE(std::string(format.name) + ", " + c.name);
      SaveDocument document(frameFromPicture(1, patternPicture(c.width, c.height)));
      SaveOptions options(format.id, 0);
      EXPECT_EQ(code(loadedFilter()->saveImageData("/dev/full", document.doc(), options.get())), "WERR");
    }
  }
#endif
}

TEST(WriteErrors, ASaveToAFolderAnswersWerr) {
  SaveDocument document(frameFromPicture(1, patternPicture(8, 2)));
  SaveOptions options(WBM, 0);
  EXPECT_EQ(code(loadedFilter()->saveImageData(scratchFolder().c_str(), document.doc(), options.get())), "WERR");
}

// A folder is not a file that can be opened for reading, as on Windows, where opening one fails:
// MISS, with the place untouched and no frame.
TEST(ReadErrors, AFolderIsAnInputThatCannotBeOpened) {
  for (const Format& format : bothFormats()) {
    SCOPED_TRACE(format.name);
    test_host::TestDocument document(format.id);
    glib::PHNInfo* record = nullptr;
    EXPECT_EQ(code(loadedFilter()->getFileInfo(scratchFolder().c_str(), &document.doc(), &record)), "MISS");
    EXPECT_EQ(record, nullptr);
    delete record;
    test_host::pixelCounts().reset();
    EXPECT_EQ(code(loadedFilter()->loadImageData(scratchFolder().c_str(), &document.doc())), "MISS");
    EXPECT_EQ(document.frameCount(), 0u);
    EXPECT_EQ(test_host::pixelCounts().calls, 0u);
  }
}

// A file that opens but whose bytes cannot be read (the process's own memory at address 0 answers
// every read with an error): its data ends before the header does, so it is not a well-formed file.
TEST(ReadErrors, AFileWhoseBytesCannotBeReadIsBadInput) {
#if defined(_WIN32)
  GTEST_SKIP() << "no unreadable file on Windows";
#else
  for (const Format& format : bothFormats()) {
    SCOPED_TRACE(format.name);
    test_host::TestDocument document(format.id);
    glib::PHNInfo* record = nullptr;
    EXPECT_EQ(code(loadedFilter()->getFileInfo("/proc/self/mem", &document.doc(), &record)), "BADI");
    delete record;
    test_host::pixelCounts().reset();
    EXPECT_EQ(code(loadedFilter()->loadImageData("/proc/self/mem", &document.doc())), "BADI");
    EXPECT_EQ(document.frameCount(), 0u);
    EXPECT_EQ(test_host::pixelCounts().calls, 0u);
  }
#endif
}

}  // namespace
