// Inputs that other decoders have failed on: each answers its code without hanging, overrunning
// or asking the host for an impossible buffer.
#include <gtest/gtest.h>

#include <vector>

#include "image_bytes.h"
#include "loaded_filter.h"
#include "test_host.h"

namespace {

using namespace testing_support;

class HostileInput : public ::testing::TestWithParam<Input> {
 protected:
  void SetUp() override {
    ASSERT_NE(loadedFilter(), nullptr);
    test_host::pixelCounts().reset();
    test_host::setPixelBudget(64u << 20);  // a host that refuses absurd buffers, should one be asked
  }
  // The budget is a setting of the test host and would otherwise carry over to tests that run
  // later in the same process.
  void TearDown() override { test_host::setPixelBudget(0); }
  Input input() const { return GetParam(); }
};

// The two answers differ where the header is readable but the picture is too large: information
// answers RCOK and the load OMEM.
struct Hostile {
  const char* what;
  uint32_t format;
  Bytes bytes;
  const char* info;  // GetFileInfo's answer
  const char* load;  // LoadImageData's answer
};

// At four bytes a pixel, 32768 x 32768 needs 2^32 bytes, one more than 32 bits can count. WBMP
// spells 32768 in seven-bit groups, 0x82 0x80 0x00 being 2 * 128 * 128; OTB spells it as the
// 16-bit value 0x80 0x00.
std::vector<Hostile> hostileInputs() {
  return {
      {"an endless run of continuation bytes", WBM, Bytes{0x00, 0x00} + repeated(0x84, 10000), "BADI", "BADI"},
      {"a width of 2^32 - 1", WBM, {0x00, 0x00, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x01}, "RCOK", "OMEM"},
      {"32768 x 32768 WBMP", WBM, {0x00, 0x00, 0x82, 0x80, 0x00, 0x82, 0x80, 0x00}, "RCOK", "OMEM"},
      {"32768 x 32768 OTB", OTA, {0x10, 0x80, 0x00, 0x80, 0x00, 0x01}, "RCOK", "OMEM"},
      {"endless further info bytes", OTA, Bytes{0x80} + repeated(0xFF, 100000), "BADI", "BADI"},
      {"0x80 and 0xFF as WBMP", WBM, Bytes{0x80} + repeated(0xFF, 100000), "BADI", "BADI"},
      {"a single zero byte, WBMP", WBM, {0x00}, "BADI", "BADI"},
      {"a single zero byte, OTB", OTA, {0x00}, "BADI", "BADI"},
  };
}

TEST_P(HostileInput, AnswerTheirCodes) {
  for (const Hostile& h : hostileInputs()) {
    InfoRecord info;
    EXPECT_EQ(code(readInfo(input(), h.format, h.bytes, &info)), h.info) << h.what;
    // Cleared again so that the zero calls expected below speak of the load alone.
    test_host::pixelCounts().reset();
    LoadingDocument document(h.format);
    EXPECT_EQ(code(loadInto(document, input(), h.bytes)), h.load) << h.what;
    EXPECT_EQ(test_host::pixelCounts().calls.load(), 0u) << h.what << ": allocPixels must not be asked";
    EXPECT_EQ(document.frameCount(), 0u) << h.what;
  }
}

TEST_P(HostileInput, TheLargestWidthIsToldAsRead) {
  InfoRecord info;
  ASSERT_EQ(code(readInfo(input(), WBM, {0x00, 0x00, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x01}, &info)), "RCOK");
  // The groups 0x8F 0xFF 0xFF 0xFF 0x7F carry 4 + 7 + 7 + 7 + 7 = 32 set bits, the largest value
  // the 32-bit width can hold.
  EXPECT_EQ(info->width, 0xFFFFFFFFu);
  EXPECT_EQ(info->height, 1u);
}

TEST_P(HostileInput, AnOversizedBufferIsRefusedBeforeTheHostIsAsked) {
  // At four bytes a pixel, 0x3FFFFFFF x 1 needs 0xFFFFFFFC bytes and 0x8000 x 0x7FFF needs
  // 0xFFFE0000, so both reach the host. 0x40000000 x 1 and 0x8000 x 0x8000 need exactly 2^32,
  // which would wrap to 0 in 32 bits.
  struct Case {
    uint32_t width, height;
    bool asked;  // the 32-bit buffer fits 0xFFFFFFFF bytes, so the host is asked (and refuses)
  } cases[] = {{0x3FFFFFFF, 1, true},  {0x40000000, 1, false},  {1, 0x40000000, false},
               {0x8000, 0x7FFF, true}, {0x8000, 0x8000, false}, {0xFFFFFFFF, 0xFFFFFFFF, false}};
  for (const Case& c : cases) {
    test_host::pixelCounts().reset();
    LoadingDocument document(WBM);
    // The input is a header without rows. The answer is OMEM and not BADI because the buffer is
    // settled before a row is read.
    EXPECT_EQ(code(loadInto(document, input(), wbmpHeader(c.width, c.height))), "OMEM") << c.width << " x " << c.height;
    EXPECT_EQ(test_host::pixelCounts().calls.load(), c.asked ? 1u : 0u) << c.width << " x " << c.height;
    EXPECT_EQ(test_host::pixelCounts().nullReleases.load(), 1u) << "freePixels(none), as every load ends";
  }
}

INSTANTIATE_TEST_SUITE_P(BothInputs, HostileInput, ::testing::Values(Input::File, Input::Memory),
                         [](const ::testing::TestParamInfo<Input>& test) { return inputName(test.param); });

}  // namespace
