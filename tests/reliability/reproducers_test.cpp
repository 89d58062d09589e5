// The smallest inputs that showed a fault in the reliability runs, each with the answer the
// filter owes them. They run through the module as a host calls it; most show their fault only
// under the sanitizers (the asan preset), where undefined behaviour ends the program.
#include <gtest/gtest.h>

#include <vector>

#include "reliability_cases.h"

namespace {

using namespace testing_support;
using namespace reliability;

// A 128 x 128 frame of 8 bits whose every pixel is pure red, saved with dithering: black and
// white cannot take off the part of the error that runs between red and the gray axis, so it
// grows row after row; by the last row the squared distances of the nearest-colour search no
// longer fit 32 bits. The save must still map every pixel and answer RCOK.
TEST(Reproducers, ASaturatedIndexedFrameDitheredToBlackAndWhite) {
  constexpr uint32_t kSide = 128;
  const FrameData red = frameOfRows(8, kSide, kSide, Bytes(size_t(kSide) * kSide, 0), {Entry{255, 0, 0, 255}});
  for (const Format& format : bothFormats()) {
    SCOPED_TRACE(format.name);
    SaveDocument document(red);
    const Saved out = saveThrough(*loadedFilter(), document, format.id, Output::HostBlock, "", 1);
    EXPECT_EQ(code(out.result), "RCOK");
    EXPECT_EQ(out.bytes.size(), 6 + size_t(kSide) * kSide / 8);
  }
}

}  // namespace
