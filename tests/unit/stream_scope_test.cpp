/*
 * Checks how a StreamScope picks a file or memory stream, reports a failure to open, and gives a
 * memory save's block and size to the document. A test sets up a TestDocument, opens a scope on it
 * and works through stream(). Results of a memory save are read from memData and memSize after the
 * scope has ended or been closed, since that is when they are handed over. Allocation counts and
 * refusals are shared between tests, so tests that use them reset them first. The C heap functions
 * are also tested directly.
 */
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "interface/exports/c_heap_block.h"
#include "interface/exports/stream_scope.h"
#include "interface/result_codes.h"
#include "refused_new.h"
#include "stream/vstream.h"
#include "test_host.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::scratchPath;

// Compares codes as text, so a failed check prints a name such as MISS instead of a number.
std::string code(uint32_t result) { return resultName(result).text; }

// The room the C runtime really gave, which can exceed the request; compare it with a bound or an
// earlier reading, not with the requested size.
size_t usableSize(void* block) {
#if defined(_WIN32)
  return _msize(block);
#else
  return malloc_usable_size(block);
#endif
}

TEST(StreamScope, AFileThatCannotBeOpenedAnswersMissForReadingAndWerrForWriting) {
  test_host::TestDocument document(WBM);
  EXPECT_EQ(code(StreamScope(scratchPath("absent.wbmp").c_str(), document.doc(), "rb").openFailure()), "MISS");
  // The missing folder makes even a writing open fail, although "wb" would create a missing file.
  EXPECT_EQ(code(StreamScope(scratchPath("no-folder/out.wbmp").c_str(), document.doc(), "wb").openFailure()), "WERR");
  StreamScope writing(scratchPath("created.wbmp").c_str(), document.doc(), "wb");
  EXPECT_EQ(code(writing.openFailure()), "RCOK");
  EXPECT_TRUE(writing.writing());
  // A file save has no block to give to the document.
  EXPECT_FALSE(writing.handBack());
}

TEST(StreamScope, AMemoryReadUsesTheHostsBlockAndLeavesTheDocumentAsItWas) {
  test_host::TestDocument document(WBM);
  const Bytes input{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  document.setMemoryInput(input);
  // Kept to show afterwards that the read neither replaced nor cleared the host's pointer.
  void* const data = document->memData;
  {
    StreamScope scope("ignored", document.doc(), "rb");
    ASSERT_EQ(code(scope.openFailure()), "RCOK");
    EXPECT_EQ(scope.stream().size(), 10u);
    uint8_t bytes[10];
    EXPECT_EQ(scope.stream().read(bytes, 1, 10), 10u);
    EXPECT_EQ(Bytes(bytes, bytes + 10), input);
    EXPECT_FALSE(scope.handBack());
  }
  EXPECT_EQ(document->memData, data);
  EXPECT_EQ(document->memSize, 10u);
}

TEST(StreamScope, AMemorySaveStartsWith65535BytesAndHandsBackTheBytesWritten) {
  test_host::memoryCounts().reset();
  // Only requests from this index on are compared, so entries left by earlier tests do not matter.
  const size_t requestsBefore = test_host::memoryRequests().size();
  test_host::TestDocument document(WBM);
  document.setMemoryOutput(true, 0, 0);
  {
    StreamScope scope("ignored", document.doc(), "wb");
    EXPECT_EQ(code(scope.openFailure()), "RCOK") << "a new block holds 0 bytes but is no failure";
    EXPECT_TRUE(scope.handBack());
    const std::vector<uint8_t> chunk(1000, 0xAB);
    // 70 writes of 1000 bytes pass 65535 at the 66th, which needs the second request; 131070 bytes
    // then hold all 70000.
    for (int i = 0; i < 70; ++i) scope.stream().write(chunk.data(), 1, 1000);
  }
  const std::vector<uint32_t> requests = test_host::memoryRequests();
  EXPECT_EQ(std::vector<uint32_t>(requests.begin() + long(requestsBefore), requests.end()),
            (std::vector<uint32_t>{65535, 131070}))
      << "grown once by the default step";
  EXPECT_EQ(document->memSize, 70000u);
  EXPECT_EQ(document.memoryOutput(), std::vector<uint8_t>(70000, 0xAB));
  EXPECT_EQ(test_host::memoryCounts().releases.load(), 0u) << "the block is the host's now";
}

TEST(StreamScope, AMemorySaveWithoutHostAllocatorsUsesTheCHeap) {
  test_host::memoryCounts().reset();
  test_host::TestDocument document(OTA);
  document.setMemoryOutput(false, 8, 8);
  {
    StreamScope scope("", document.doc(), "wb");
    scope.stream().write("0123456789", 1, 10);
  }
  // No call reached the host's allocators.
  EXPECT_EQ(test_host::memoryCounts().calls.load(), 0u);
  EXPECT_EQ(document->memSize, 10u);
  ASSERT_NE(document->memData, nullptr);
  EXPECT_EQ(std::memcmp(document->memData, "0123456789", 10), 0);  // the document frees it with free
}

// On Windows the C heap's block doubles where the stream grows by its step; everywhere it keeps
// the bytes it holds.
TEST(StreamScope, TheCHeapBlockGrowsInDoublingsOnWindowsAndKeepsItsBytes) {
  uint8_t* block = static_cast<uint8_t*>(cHeapAllocate(65535));
  ASSERT_NE(block, nullptr);
  std::memset(block, 1, 65535);
  int growths = 0;
  for (uint32_t size = 2 * 65535; size <= 40 * 65535; size += 65535) {
    // Must be read before the reallocation, after which the old pointer may no longer be valid.
    const size_t before = usableSize(block);
    uint8_t* grown = static_cast<uint8_t*>(cHeapReallocate(block, size));
    ASSERT_NE(grown, nullptr);
    block = grown;
    ASSERT_GE(usableSize(block), size);
    if (usableSize(block) != before) ++growths;
    // The last byte of the previous size: for 131070 this is index 65534.
    EXPECT_EQ(block[size - 65536], 1) << "the bytes before the step are kept, at " << size;
    // Fills just the new step, so that the next round has a known byte to check.
    std::memset(block + size - 65535, 1, 65535);
  }
#if defined(_WIN32)
  // Five doublings of 65535 give 2097120, short of the 2621400 needed; the sixth gives 4194240.
  EXPECT_LE(growths, 6) << "39 steps of 65535 bytes take 6 doublings, not a new block per step";
#endif
  cHeapRelease(block);
}

TEST(StreamScope, AMemorySaveOnTheCHeapHandsBackEveryByteInABlockCutToItsCapacity) {
  for (const bool expected : {false, true}) {
    SCOPED_TRACE(expected ? "room taken ahead" : "grown step by step");
    test_host::TestDocument document(WBM);
    document.setMemoryOutput(false, 0, 0);
    Bytes written(3000);
    {
      StreamScope scope("", document.doc(), "wb");
      // Slightly more than the 2100000 bytes written; memSize must still report the bytes written,
      // not the room expected.
      if (expected) scope.expectOutput(2100016);
      for (uint32_t i = 0; i < 700; ++i) {
        // Each chunk starts 7 higher than the one before, so a lost or repeated chunk breaks the
        // pattern.
        for (uint32_t k = 0; k < written.size(); ++k) written[k] = uint8_t(i * 7 + k);
        ASSERT_EQ(scope.stream().write(written.data(), 1, uint32_t(written.size())), written.size());
      }
    }
    ASSERT_EQ(document->memSize, 2100000u);
    const uint8_t* out = static_cast<const uint8_t*>(document->memData);
    bool same = true;
    for (uint32_t i = 0; i < 700 && same; ++i) {
      for (uint32_t k = 0; k < written.size(); ++k) same = same && out[i * 3000 + k] == uint8_t(i * 7 + k);
    }
    // One check for the whole block, instead of a failure message for each of 2100000 bytes.
    EXPECT_TRUE(same);
    // 2100000 bytes fill 33 steps of 65535 (2162655); a larger block is cut to that.
    EXPECT_LT(usableSize(document->memData), 2162655u + 64) << "the block the stream grew to, no more";
  }
}

// Off Windows the reservation leaves the block's size alone, so there only the kept bytes and the
// unchanged size are checked.
TEST(StreamScope, TheCHeapBlockTakesTheRoomASaveExpects) {
  uint8_t* block = static_cast<uint8_t*>(cHeapAllocate(65535));
  ASSERT_NE(block, nullptr);
  std::memset(block, 7, 65535);
  [[maybe_unused]] const size_t before = usableSize(block);
  // The block may move, so the old pointer is replaced at once.
  block = static_cast<uint8_t*>(cHeapReserve(block, 40 * 65535));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0], 7);
  EXPECT_EQ(block[65534], 7);
#if defined(_WIN32)
  EXPECT_GE(usableSize(block), 40u * 65535);
  for (uint32_t size = 2 * 65535; size <= 40 * 65535; size += 65535) {
    EXPECT_EQ(cHeapReallocate(block, size), block) << "a step up to the room stays in place, at " << size;
  }
#else
  EXPECT_EQ(usableSize(block), before);
#endif
  cHeapRelease(block);
}

TEST(StreamScope, AFirstBlockThatCannotBeObtainedHandsBackNothing) {
  test_host::memoryCounts().reset();
  // Refuses the first request, which is the one for the stream's initial block.
  test_host::memoryCounts().refusals.arm({1});
  test_host::TestDocument document(WBM);
  document.setMemoryOutput(true, 16, 16);
  {
    StreamScope scope("", document.doc(), "wb");
    EXPECT_EQ(code(scope.openFailure()), "RCOK") << "the failure shows in the writes";
    EXPECT_EQ(scope.stream().write("ab", 1, 2), 0u);
    EXPECT_TRUE(scope.stream().error());
  }
  // The refusals are shared state and would otherwise reach later tests.
  test_host::memoryCounts().refusals.disarm();
  EXPECT_EQ(document->memData, nullptr);
  EXPECT_EQ(document->memSize, 0u);
}

TEST(StreamScope, AnExceptionStillHandsTheBlockBack) {
  test_host::TestDocument document(WBM);
  document.setMemoryOutput(true, 16, 16);
  try {
    StreamScope scope("", document.doc(), "wb");
    scope.stream().write("abc", 1, 3);
    // Unwinding destroys the scope before the handler runs, so the block is already with the
    // document when the checks read it.
    throw std::runtime_error("the step gave up");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(document->memSize, 3u);
  EXPECT_EQ(document.memoryOutput(), (Bytes{'a', 'b', 'c'}));
}

TEST(StreamScope, CloseRunsOnce) {
  test_host::TestDocument document(WBM);
  document.setMemoryOutput(true, 16, 16);
  StreamScope scope("", document.doc(), "wb");
  scope.stream().write("abc", 1, 3);
  scope.close();
  void* handed = document->memData;
  // A marker: a second handover would put the 3 written bytes' size back in its place.
  document->memSize = 99;
  scope.close();
  EXPECT_EQ(document->memData, handed);
  EXPECT_EQ(document->memSize, 99u) << "a second close hands back nothing";
}

TEST(StreamScope, AStreamObjectThatCannotBeAllocatedAnswersOmem) {
  test_host::TestDocument reading(WBM);
  reading.setMemoryInput({0, 0, 1, 1, 0});
  test_host::TestDocument saving(WBM);
  saving.setMemoryOutput(true, 16, 16);
  struct Case {
    const char* name;
    test_host::TestDocument& document;
    std::string path;
    const char* mode;
  } cases[] = {{"file", reading, scratchPath("any.bin"), "rb"},
               {"memory read", reading, "", "rb"},
               {"memory write", saving, "", "wb"}};
  // The file exists, so the answer for the file case cannot be MISS.
  testing_support::writeFile(scratchPath("any.bin"), {1});
  for (Case& c : cases) {
    const uint32_t savedSize = c.document->memSize;
    // The file case shares its document with the memory read, so the memory size is 0 for this
    // round and is restored at its end.
    if (std::string(c.name) == "file") c.document->memSize = 0;
    {
      // Refuses the first new while it lives. The paths are built beforehand in the table, so that
      // the refusal meets the scope's own allocation.
      faults::RefusedNew failure({1});
      StreamScope scope(c.path.c_str(), c.document.doc(), c.mode);
      // Proves that the refusal was really met, so OMEM has the intended cause.
      EXPECT_EQ(failure.refused(), 1u) << c.name;
      EXPECT_EQ(code(scope.openFailure()), "OMEM") << c.name;
    }
    if (std::string(c.name) == "memory write") {
      EXPECT_EQ(c.document->memSize, 1u) << "nothing handed back";
    }
    c.document->memSize = savedSize;
  }
}

}  // namespace
