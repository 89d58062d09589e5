// Every allocation of an information or load call, failed in turn: the call answers OMEM,
// appends no half-made frame, and the host's pixel buffer is released exactly once.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "formats/otb.h"
#include "formats/wbmp.h"
#include "image_bytes.h"
#include "interface/exports/boundary_guard.h"
#include "interface/exports/stream_scope.h"
#include "refused_new.h"
#include "stream/vstream.h"
#include "test_host.h"

namespace {

using testing_support::Bytes;

constexpr int kMostAllocations = 64;  // far more than any of these calls makes

// One row of the table: a valid file in memory and the two calls that read it. readInfo stores a
// record through its second argument, and load appends a frame to the document.
struct Format {
  const char* name;
  uint32_t id;
  Bytes file;
  uint32_t (*readInfo)(VStream&, glib::PHNInfo**);
  uint32_t (*load)(VStream&, ImageDoc*);
};

std::vector<Format> formats() {
  const auto picture = testing_support::patternPicture(19, 7);
  return {{"WBMP", WBM, testing_support::wbmpFile(picture), &readWbmpInfo, &loadWbmp},
          {"OTB", OTA, testing_support::otbFile(picture), &readOtbInfo, &loadOtb}};
}

// Runs step through a stream scope over the bytes, as the entry points do.
template <typename Step>
uint32_t overMemory(test_host::TestDocument& document, Step step) {
  // The scope is opened inside the guard, so an allocation refused while opening the stream is
  // turned into a result code just like one refused in step. If opening fails, its code is
  // returned and step does not run.
  return guardBoundary([&] {
    StreamScope scope("", document.doc(), "rb");
    const uint32_t opened = scope.openFailure();
    if (opened != RCOK) return opened;
    return step(scope.stream());
  });
}

// Refuses allocation 1, then 2 and so on, each time with a new document, until a run ends with
// nothing refused. A load making five allocations would answer OMEM for n = 1 to 5 and succeed at
// n = 6, so no count has to be kept up to date here.
TEST(LoadAllocations, EachFailedAllocationOfALoadAnswersOmemAndLeavesNothing) {
  for (const Format& format : formats()) {
    bool succeeded = false;
    for (int n = 1; n <= kMostAllocations && !succeeded; ++n) {
      test_host::TestDocument document(format.id, 0, 1);
      document.setMemoryInput(format.file);
      // The counts are shared by all rounds, so without the reset an earlier round's releases
      // would be added to this one's.
      test_host::pixelCounts().reset();
      uint32_t result;
      bool refused;
      {
        // Only the call itself runs under the refusal. Setting up the document and the checks also
        // allocate, and would shift n or fail themselves.
        faults::RefusedNew failure({uint64_t(n)});
        result = overMemory(document, [&](VStream& s) { return format.load(s, &document.doc()); });
        refused = failure.refused() != 0;
      }
      if (!refused) {
        EXPECT_EQ(result, uint32_t(RCOK)) << format.name;
        ASSERT_EQ(document.frameCount(), 1u);
        test_host::countedFreePixels(document.frame(0).pixels);  // the host's buffer, not the frame's
        succeeded = true;
        continue;
      }
      EXPECT_EQ(resultName(result).text, std::string("OMEM")) << format.name << ", allocation " << n;
      EXPECT_EQ(document.frameCount(), 0u) << format.name << ", allocation " << n;
      EXPECT_EQ(test_host::pixelCounts().outstanding(), 0) << format.name << ", allocation " << n;
      // No release is right when the refusal came before the pixel buffer existed. Together with
      // nothing outstanding, the limit of one rules out both a leak and a double release.
      EXPECT_LE(test_host::pixelCounts().releases.load(), 1u);
    }
    EXPECT_TRUE(succeeded) << format.name;
  }
}

// Uses the same counting as the load test, but the result is a record that the caller owns, even
// when the call fails after storing it.
TEST(LoadAllocations, EachFailedAllocationOfAnInformationCallAnswersOmem) {
  for (const Format& format : formats()) {
    bool succeeded = false;
    for (int n = 1; n <= kMostAllocations && !succeeded; ++n) {
      test_host::TestDocument document(format.id);
      document.setMemoryInput(format.file);
      glib::PHNInfo* record = nullptr;
      uint32_t result;
      bool refused;
      {
        faults::RefusedNew failure({uint64_t(n)});
        result = overMemory(document, [&](VStream& s) { return format.readInfo(s, &record); });
        refused = failure.refused() != 0;
      }
      // Taken over before the checks, so the record is also deleted when an ASSERT leaves the test
      // early. A null record is fine here.
      std::unique_ptr<glib::PHNInfo> owned(record);  // the host's from the moment it is stored
      if (!refused) {
        EXPECT_EQ(result, uint32_t(RCOK)) << format.name;
        ASSERT_NE(record, nullptr);
        EXPECT_NE(record->description, nullptr);
        succeeded = true;
        continue;
      }
      EXPECT_EQ(resultName(result).text, std::string("OMEM")) << format.name << ", allocation " << n;
      // Both states are allowed after a failure: no record yet, or one already stored whose
      // description could not be allocated and must then be null.
      if (record != nullptr) {
        EXPECT_EQ(record->description, nullptr) << "no text half made";
      }
    }
    // Fails if the limit was reached with allocations still being refused, so a loop that stopped
    // too early cannot pass unnoticed.
    EXPECT_TRUE(succeeded) << format.name;
  }
}

}  // namespace
