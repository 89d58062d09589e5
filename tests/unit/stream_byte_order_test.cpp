// Byte orders and value reads and writes, the same for the file and the memory stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/host_callbacks.h"
#include "stream/vmem_stream.h"
#include "stream/vstdio_file_stream.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A stream kind under test: one that reads given bytes, and one that writes and gives its bytes.
struct StreamKind {
  const char* name;
  // The bytes may go out of scope before the stream does, so a kind that reads from memory has to
  // keep its own copy.
  std::function<std::unique_ptr<VStream>(const Bytes&)> reader;
  std::function<std::unique_ptr<VStream>()> writer;
  // Ends the writing: the file is closed or the block is taken out of the stream, so it is called
  // once, after the last write.
  std::function<Bytes(VStream&)> written;
};

// Turns "in" and "out" into byte_order_in and byte_order_out, so reading back never overwrites the
// file just written.
std::string scratchFor(const char* name) { return testing_support::scratchPath(std::string("byte_order_") + name); }

// Keeps the bytes of memory readers alive for the test program's run.
std::vector<std::unique_ptr<Bytes>>& heldInputs() {
  // Growing the outer vector moves only the pointers, so the data addresses given to earlier
  // streams stay valid.
  static std::vector<std::unique_ptr<Bytes>> held;
  return held;
}

const StreamKind kKinds[] = {
    {"file",
     [](const Bytes& bytes) -> std::unique_ptr<VStream> {
       testing_support::writeFile(scratchFor("in"), bytes);
       return std::make_unique<VStdioFileStream>(scratchFor("in").c_str(), "rb");
     },
     []() -> std::unique_ptr<VStream> { return std::make_unique<VStdioFileStream>(scratchFor("out").c_str(), "wb"); },
     [](VStream& stream) {
       // Closing comes first, so that bytes a buffered stream still holds are in the file when it
       // is read.
       stream.close();
       return testing_support::readFile(scratchFor("out"));
     }},
    {"memory",
     [](const Bytes& bytes) -> std::unique_ptr<VStream> {
       heldInputs().push_back(std::make_unique<Bytes>(bytes));
       return std::make_unique<VMemStream>(heldInputs().back()->data(), uint32_t(bytes.size()));
     },
     []() -> std::unique_ptr<VStream> {
       return std::make_unique<VMemStream>(&host::hostMemAlloc, &host::hostMemFree, &host::hostMemRealloc, 4, 4);
     },
     [](VStream& stream) {
       auto& memory = static_cast<VMemStream&>(stream);
       // Read while the stream still has its block, because takeBlock answers only a pointer.
       const uint32_t size = memory.size();
       uint8_t* block = static_cast<uint8_t*>(memory.takeBlock());
       Bytes out(block, block + size);
       std::free(block);
       return out;
     }},
};

class ByteOrder : public ::testing::TestWithParam<StreamKind> {};

TEST_P(ByteOrder, ReadsValuesInEitherOrder) {
  const Bytes bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  struct Case {
    uint8_t bigEndian;
    uint16_t u16;
    uint32_t u32;
    uint64_t u64;
  } cases[] = {
      {0, 0x0201, 0x04030201, 0x0807060504030201ull},
      // The 64-bit value keeps its low half first; only the bytes within each half are swapped.
      {1, 0x0102, 0x01020304, 0x0506070801020304ull},
  };
  for (const Case& c : cases) {
    auto stream = GetParam().reader(bytes);
    stream->bigEndian = c.bigEndian;
    EXPECT_EQ(stream->readU16(), c.u16);
    // Back to the start, so that each width reads the same bytes.
    stream->seek(0, 0);
    EXPECT_EQ(stream->readU32(), c.u32);
    stream->seek(0, 0);
    // In big-endian order 01 02 03 04 forms the low half 0x01020304, and 05 06 07 08 the high half
    // 0x05060708.
    EXPECT_EQ(stream->readU64(), c.u64);
    // Reading exactly up to the end is not yet eof; that takes a read beyond it.
    EXPECT_FALSE(stream->eof());
    EXPECT_EQ(stream->tell(), 8u);
  }
}

TEST_P(ByteOrder, WritesWhatItReadsBack) {
  for (uint8_t bigEndian : {0, 1}) {
    auto out = GetParam().writer();
    out->bigEndian = bigEndian;
    // 0xAB1234 loses its 0xAB and leaves 0x1234. The answer 1 counts values, not bytes.
    EXPECT_EQ(out->writeU16(0xAB1234), 1u) << "only the low 16 bits are written";
    EXPECT_EQ(out->writeU32(0x89ABCDEF), 1u);
    EXPECT_EQ(out->writeU64(0x0102030405060708ull), 1u);
    const Bytes written = GetParam().written(*out);
    // 2 + 4 + 8 = 14 bytes. In both orders the low half 0x05060708 of the 64-bit value comes
    // before the high half.
    const Bytes expected =
        bigEndian ? Bytes{0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF, 0x05, 0x06, 0x07, 0x08, 0x01, 0x02, 0x03, 0x04}
                  : Bytes{0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(written, expected) << "bigEndian " << int(bigEndian);

    auto in = GetParam().reader(written);
    in->bigEndian = bigEndian;
    EXPECT_EQ(in->readU16(), 0x1234u);
    EXPECT_EQ(in->readU32(), 0x89ABCDEFu);
    EXPECT_EQ(in->readU64(), 0x0102030405060708ull);
  }
}

TEST_P(ByteOrder, AValueCutShortByTheEndSetsEofAndAnswersZero) {
  auto stream = GetParam().reader(Bytes{0x01, 0x02, 0x03});
  stream->bigEndian = 1;
  EXPECT_EQ(stream->readU16(), 0x0102u);
  EXPECT_FALSE(stream->eof());
  // One byte, 0x03, is left for a two-byte value; the answer is 0, not a value made from that
  // byte.
  EXPECT_EQ(stream->readU16(), 0u);
  EXPECT_TRUE(stream->eof());
  auto wide = GetParam().reader(Bytes{0x01, 0x02, 0x03});
  EXPECT_EQ(wide->readU32(), 0u);
  EXPECT_TRUE(wide->eof());
  // Seven bytes fill the first half but leave the second one short, and the complete half is not
  // answered either.
  auto widest = GetParam().reader(Bytes{0x01, 0x02, 0x03, 4, 5, 6, 7});
  EXPECT_EQ(widest->readU64(), 0u);
  EXPECT_TRUE(widest->eof());
}

TEST_P(ByteOrder, ASuccessfulSeekClearsEof) {
  auto stream = GetParam().reader(Bytes{0x2A});
  EXPECT_EQ(stream->readByte(), 0x2A);
  // The only byte is already taken, so this read goes past the end and sets eof.
  stream->readByte();
  EXPECT_TRUE(stream->eof());
  EXPECT_TRUE(stream->seek(0, 0));
  EXPECT_FALSE(stream->eof());
  EXPECT_EQ(stream->readByte(), 0x2A);
}

// The kind's name becomes the end of the test's name, so names in kKinds must be unique and made
// of characters GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(BothStreams, ByteOrder, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<StreamKind>& test) { return std::string(test.param.name); });

}  // namespace
