// Every allocation that the filter makes in a registration, an information call, a load and a
// save of each format, refused in turn -- the n-th alone, and in a second walk every one from the n-th on:
// the call answers a result code (OMEM, or IERR / WERR where the save has its own), leaves the
// documented state, and releases everything it took. The filter here is lorq_faults, the same
// objects as the module linked with its allocation functions wrapped (faults/).
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "faults/fault_module.h"
#include "host/format_registry.h"
#include "reliability_cases.h"

namespace {

using namespace testing_support;
using namespace reliability;

// Far more than any of these calls makes: a walk that gets here has lost its end.
constexpr uint64_t kMostAllocations = 2000;

// The deepest quantizer tree: the colourful frames then need several node blocks.
constexpr int32_t kTreeDepth = 8;

enum class Refusal { TheNth, FromTheNth };

// What one call did under the counter.
struct Attempt {
  uint32_t result = 0;
  uint64_t allocations = 0;
  uint64_t refusals = 0;
  std::string refused;  // kind of the first refused allocation
  bool anyRefused() const { return refusals != 0; }
};

// Arms the counter for one call and reads it back right after the call, before the host
// releases anything.
class ArmedCall {
 public:
  ArmedCall(uint64_t n, Refusal refusal) : module_(faults::faultModule()) {
    module_.arm(n, refusal == Refusal::FromTheNth ? 1 : 0);
  }
  ~ArmedCall() { module_.arm(0, 0); }
  Attempt finish(uint32_t result) {
    Attempt attempt{result, module_.allocations(), module_.refusals(), module_.firstRefused()};
    module_.arm(0, 0);
    return attempt;
  }

 private:
  const faults::FaultModule& module_;
};

host::FilterModule& faultFilter() { return *faults::faultModule().filter; }
int64_t pagesInUse() { return faults::faultModule().pagesInUse(); }

uint64_t gPointsWalked = 0;

using AttemptFn = std::function<Attempt(uint64_t n, Refusal refusal)>;

struct Case {
  std::string name;
  AttemptFn attempt;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Refuses allocation 1, 2, ... until a call makes fewer allocations than n and so is refused
// nothing; that call must succeed. Each attempt checks its own state.
void walk(const Case& c) {
  for (Refusal refusal : {Refusal::TheNth, Refusal::FromTheNth}) {
    const char* mode = refusal == Refusal::TheNth ? "the n-th alone" : "every one from the n-th";
    bool ended = false;
    for (uint64_t n = 1; n <= kMostAllocations && !ended; ++n) {
      SCOPED_TRACE(c.name + ", refusing " + mode + ", n = " + std::to_string(n));
      const Attempt attempt = c.attempt(n, refusal);
      ++gPointsWalked;
      ended = !attempt.anyRefused();
      if (ended) {
        EXPECT_EQ(code(attempt.result), "RCOK");
        std::cout << c.name << ": " << attempt.allocations << " allocations\n";
      }
      if (::testing::Test::HasFailure()) return;  // one broken point is enough to see
    }
    EXPECT_TRUE(ended) << c.name << ": more than " << kMostAllocations << " allocations";
  }
}

const BitPicture& picture() {
  static const BitPicture p = patternPicture(40, 24, 3);
  return p;
}

Attempt informationAttempt(const Format& format, Input input, uint64_t n, Refusal refusal) {
  test_host::TestDocument document(format.id);
  const std::string path = provideInput(document, input, fileOf(format, picture()));
  const int64_t pagesBefore = pagesInUse();
  glib::PHNInfo* record = nullptr;
  ArmedCall armed(n, refusal);
  const Attempt attempt = armed.finish(faultFilter().getFileInfo(path.c_str(), &document.doc(), &record));
  InfoRecord owned(record);  // the host's, whatever the answer
  EXPECT_EQ(pagesInUse(), pagesBefore);
  if (!attempt.anyRefused()) {
    EXPECT_NE(record, nullptr);
    if (record != nullptr) {
      EXPECT_EQ(record->width, picture().width);
    }
  } else {
    EXPECT_EQ(code(attempt.result), "OMEM") << "refused: " << attempt.refused;
  }
  return attempt;
}

Attempt loadAttempt(const Format& format, Input input, uint64_t n, Refusal refusal) {
  test_host::pixelCounts().reset();
  Attempt attempt;
  {
    LoadingDocument document(format.id);
    const std::string path = provideInput(document, input, fileOf(format, picture()));
    const int64_t pagesBefore = pagesInUse();
    ArmedCall armed(n, refusal);
    attempt = armed.finish(faultFilter().loadImageData(path.c_str(), &document.doc()));
    EXPECT_EQ(pagesInUse(), pagesBefore);
    const test_host::CallbackCounts& pixels = test_host::pixelCounts();
    EXPECT_LE(pixels.releases + pixels.nullReleases, 1u) << "freePixels at most once";
    if (!attempt.anyRefused()) {
      EXPECT_EQ(document.frameCount(), 1u);
      if (document.frameCount() == 1) {
        EXPECT_EQ(document.pixels(0), format.pixels(picture()));
      }
      EXPECT_EQ(pixels.outstanding(), 1) << "the frame's buffer";
    } else {
      EXPECT_EQ(code(attempt.result), "OMEM") << "refused: " << attempt.refused;
      EXPECT_EQ(document.frameCount(), 0u) << "nothing half made is appended";
      EXPECT_EQ(pixels.outstanding(), 0) << "the buffer goes back to the host";
    }
  }
  EXPECT_EQ(test_host::pixelCounts().outstanding(), 0);
  return attempt;
}

FrameData frameOfDepth(uint32_t bits) {
  if (bits == 24 || bits == 32) return colourfulFrame(bits, picture());
  return frameFromPicture(bits, picture());
}

// The bytes the product module writes for the same frame, which the variant must match.
const Bytes& referenceSave(uint32_t formatId, uint32_t bits) {
  static std::map<std::pair<uint32_t, uint32_t>, Bytes> saved;
  auto found = saved.find({formatId, bits});
  if (found != saved.end()) return found->second;
  SaveDocument document(frameOfDepth(bits));
  SaveOptions options(formatId, 1, kTreeDepth);
  document.document().setMemoryOutput(true);
  const Saved out{loadedFilter()->saveImageData("", document.doc(), options.get()), document.document().memoryOutput()};
  EXPECT_EQ(code(out.result), "RCOK");
  return saved[{formatId, bits}] = out.bytes;
}

// A list without room makes the registration grow it once per format.
Attempt registrationAttempt(uint64_t n, Refusal refusal) {
  host::FormatRegistry registry(0, 1);
  ArmedCall armed(n, refusal);
  const Attempt attempt = armed.finish(registry.registerFrom(faultFilter()));
  if (!attempt.anyRefused()) {
    EXPECT_EQ(registry.count(), 2u);
    EXPECT_TRUE(registry.sanityCheck().empty());
  } else {
    EXPECT_EQ(code(attempt.result), "OMEM") << "refused: " << attempt.refused;
    EXPECT_LT(registry.count(), 2u) << "the entry that could not join the list is released, not kept";
  }
  return attempt;
}

const std::set<std::string> kSaveFailures{"OMEM", "IERR", "WERR"};

Attempt saveAttempt(const Format& format, uint32_t bits, Output output, uint64_t n, Refusal refusal) {
  const Bytes& reference = referenceSave(format.id, bits);
  test_host::memoryCounts().reset();
  Attempt attempt;
  {
    SaveDocument document(frameOfDepth(bits));
    const void* original = document.frame().pixels;
    const std::string path = scratchFileForTest(".out");
    const int64_t pagesBefore = pagesInUse();
    ArmedCall armed(n, refusal);
    // The output is read after the counter has been read: reading it is the host's work.
    SaveOptions options(format.id, 1, kTreeDepth);
    if (output != Output::File) document.document().setMemoryOutput(output == Output::HostBlock, 64, 64);
    const char* target = output == Output::File ? path.c_str() : "";
    attempt = armed.finish(faultFilter().saveImageData(target, document.doc(), options.get()));
    const Bytes bytes = output == Output::File ? readFile(path) : document.document().memoryOutput();

    // The frame is either as it was or reduced, owning the new pages and nothing else.
    const ImageFrame& frame = document.frame();
    const bool reduced = frame.pixels != original;
    EXPECT_EQ(pagesInUse() - pagesBefore, reduced ? 1 : 0) << "pages mapped and not released";
    EXPECT_EQ(frame.bitCount, reduced ? 8u : bits);
    EXPECT_EQ(frame.ownsPixels, reduced ? 1 : 0);
    if (output == Output::HostBlock) {
      EXPECT_EQ(test_host::memoryCounts().outstanding(), document.doc()->memData != nullptr ? 1 : 0);
    }
    if (!attempt.anyRefused()) {
      EXPECT_EQ(bytes, reference);
    } else if (attempt.result == RCOK) {
      // Only dithering may do without its tables: the rows are then mapped undithered.
      EXPECT_EQ(bytes.size(), reference.size()) << "refused: " << attempt.refused;
    } else {
      EXPECT_EQ(kSaveFailures.count(code(attempt.result)), 1u)
          << code(attempt.result) << ", refused: " << attempt.refused;
    }
  }
  EXPECT_EQ(test_host::memoryCounts().outstanding(), 0) << "the host released every block it was given";
  return attempt;
}

std::vector<Case> cases() {
  std::vector<Case> all{{"Registration", &registrationAttempt}};
  for (const Format& format : bothFormats()) {
    const std::string name = format.name;
    for (Input input : {Input::File, Input::Memory}) {
      all.push_back({"Information" + name + "From" + inputName(input),
                     [=](uint64_t n, Refusal r) { return informationAttempt(format, input, n, r); }});
      all.push_back({"Load" + name + "From" + inputName(input),
                     [=](uint64_t n, Refusal r) { return loadAttempt(format, input, n, r); }});
    }
    for (uint32_t bits : saveDepths()) {
      for (Output output : {Output::File, Output::HostBlock, Output::CHeapBlock}) {
        all.push_back({"Save" + name + "Of" + std::to_string(bits) + "BitsTo" + outputName(output),
                       [=](uint64_t n, Refusal r) { return saveAttempt(format, bits, output, n, r); }});
      }
    }
  }
  return all;
}

class FilterAllocationFaults : public ::testing::TestWithParam<Case> {
 public:
  static void TearDownTestSuite() { std::cout << "allocation fault points walked: " << gPointsWalked << "\n"; }
};

TEST_P(FilterAllocationFaults, EachRefusedAllocationEndsInAResultCodeWithNothingLeft) {
  ASSERT_NE(faults::faultModule().filter, nullptr);
  walk(GetParam());
}

INSTANTIATE_TEST_SUITE_P(EveryCall, FilterAllocationFaults, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& test) { return test.param.name; });

}  // namespace
