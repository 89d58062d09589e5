/*
 * Checks the multi-byte integer coding, seven value bits to a byte with bit 7 set on each byte but
 * the last, and the WBMP and OTB header writers. Two helpers carry the data: readFrom decodes from
 * a memory stream and reports how far it got, and written runs a writer on a stream with room for
 * 1 MiB and returns the bytes. Expected bytes are literals, so a mistake shared by reader and
 * writer would still show.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "fake_streams.h"
#include "formats/otb.h"
#include "formats/wbmp.h"
#include "image_bytes.h"
#include "stream/vmem_stream.h"

namespace {

using testing_support::Bytes;
using testing_support::operator+;

// The position is stored even when the read fails, so callers can check how much was consumed.
// Empty input becomes a null pointer with size 0.
bool readFrom(const Bytes& bytes, uint32_t* value, uint32_t* consumed) {
  Bytes copy = bytes;
  VMemStream stream(copy.empty() ? nullptr : copy.data(), uint32_t(copy.size()));
  const bool ok = readMultiByteInt(stream, value);
  *consumed = stream.tell();
  return ok;
}

template <typename Write>
Bytes written(Write write) {
  testing_support::WriteFailingStream stream(1u << 20);
  write(stream);
  return stream.bytes();
}

TEST(MultiByteInt, WritesTheFewestGroupsWithBit7OnAllButTheLast) {
  // 300 is 2 x 128 + 44, hence 0x82, 0x2C.
  struct Case {
    uint32_t value;
    Bytes bytes;
  } cases[] = {{0, {0x00}},
               {127, {0x7F}},
               {128, {0x81, 0x00}},
               {300, {0x82, 0x2C}},
               {16384, {0x81, 0x80, 0x00}},
               {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
               {0x10000000, {0x81, 0x80, 0x80, 0x80, 0x00}},
               {0xFFFFFFFF, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}}};
  for (const Case& c : cases) {
    EXPECT_EQ(written([&](VStream& s) { writeMultiByteInt(s, c.value); }), c.bytes) << c.value;
    uint32_t value = 0, consumed = 0;
    // The extra 0x55 also has bit 7 clear, so a reader that ran on by a byte would change both the
    // value and the count.
    EXPECT_TRUE(readFrom(c.bytes + Bytes{0x55}, &value, &consumed)) << c.value;
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(consumed, c.bytes.size()) << "reading stops after the byte with bit 7 clear";
  }
}

TEST(MultiByteInt, ReadingAcceptsLeadingEmptyGroupsAndKeeps32Bits) {
  struct Case {
    Bytes bytes;
    uint32_t value;
  } cases[] = {{{0x80, 0x80, 0x81, 0x00}, 128},
               {{0x81, 0x00}, 128},
               {testing_support::repeated(0x80, 5000) + Bytes{0x05}, 5},
               // Bits shifted out at the top are lost: 0x1F groups of 7 bits after a leading 1.
               {{0x9F, 0xFF, 0xFF, 0xFF, 0x7F}, 0xFFFFFFFF},
               {{0x81, 0x80, 0x80, 0x80, 0x80, 0x01}, 0x1}};
  for (const Case& c : cases) {
    uint32_t value = 0, consumed = 0;
    EXPECT_TRUE(readFrom(c.bytes, &value, &consumed));
    EXPECT_EQ(value, c.value);
  }
}

TEST(MultiByteInt, ARunIntoTheEndOfTheDataFails) {
  // No input here has a byte with bit 7 clear, so the number never ends and the reader must use up
  // all the data before it answers false.
  const Bytes cases[] = {{}, {0x81}, testing_support::repeated(0x80, 100000), testing_support::repeated(0xFF, 7)};
  for (const Bytes& bytes : cases) {
    uint32_t value = 0xABCD, consumed = 0;
    EXPECT_FALSE(readFrom(bytes, &value, &consumed)) << bytes.size() << " bytes";
    EXPECT_EQ(consumed, bytes.size());
  }
}

TEST(HeaderWriters, WriteTheHeadersTheSaveStartsWith) {
  EXPECT_EQ(written([](VStream& s) { writeWbmpHeader(s, 300, 2); }), (Bytes{0x00, 0x00, 0x82, 0x2C, 0x02}));
  EXPECT_EQ(written([](VStream& s) { writeWbmpHeader(s, 0xFFFFFFFF, 0); }),
            (Bytes{0x00, 0x00, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}));
  // The 16-bit form even when both sizes fit one byte.
  EXPECT_EQ(written([](VStream& s) { writeOtbHeader(s, 72, 28); }), (Bytes{0x10, 0x00, 0x48, 0x00, 0x1C, 0x01}));
  EXPECT_EQ(written([](VStream& s) { writeOtbHeader(s, 0x12345, 0x1FFFF); }),
            (Bytes{0x10, 0x23, 0x45, 0xFF, 0xFF, 0x01}))
      << "the low 16 bits of each size";
}

TEST(HeaderWriters, TheOtbHeaderSetsBigEndianWhateverTheStreamHad) {
  testing_support::WriteFailingStream stream(64);
  // Starting from 0 shows that the writer sets the flag itself.
  stream.bigEndian = 0;
  writeOtbHeader(stream, 0x0102, 0x0304);
  EXPECT_EQ(stream.bigEndian, 1);
  EXPECT_EQ(stream.bytes(), (Bytes{0x10, 0x01, 0x02, 0x03, 0x04, 0x01}));
}

TEST(HeaderWriters, AFailingWriteShowsInTheErrorFlag) {
  // Each budget is shorter than both headers, 5 bytes for WBMP and 6 for OTB, so some write must
  // fail.
  for (uint32_t budget : {0u, 1u, 3u}) {
    testing_support::WriteFailingStream wbmp(budget);
    writeWbmpHeader(wbmp, 300, 2);
    EXPECT_TRUE(wbmp.error()) << budget;
    testing_support::WriteFailingStream otb(budget);
    writeOtbHeader(otb, 72, 28);
    EXPECT_TRUE(otb.error()) << budget;
    EXPECT_EQ(otb.bytes().size(), budget);
  }
}

}  // namespace
