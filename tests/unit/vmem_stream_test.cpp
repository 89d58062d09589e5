/*
 * Exercises the memory stream in its two forms: over a block that the host owns, which has a fixed
 * end, and over a block of its own, which grows through the host's callbacks. The MemStream
 * fixture builds the second form and reads back which sizes were asked for and how many blocks
 * were released, so the tests can check both growth and ownership. The counters are shared by all
 * tests, so they are reset around each one. A refusal must be armed before the stream is built,
 * because the constructor already asks for the first block.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "stream/vmem_stream.h"
#include "test_host.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Own blocks come from the test host's memory callbacks, which keep the sizes asked for, count
// the releases and refuse the calls a test arms them to refuse.
class MemStream : public ::testing::Test {
 protected:
  void SetUp() override {
    test_host::memoryCounts().reset();
    // Marks where this test's requests begin, so that sizesAsked can leave out those made earlier.
    // Calling SetUp again in the middle of a test starts a new stretch.
    firstRequest_ = test_host::memoryRequests().size();
  }
  void TearDown() override { test_host::memoryCounts().reset(); }
  static VMemStream ownBlock(uint32_t first, uint32_t growBy, bool withRealloc = true) {
    // Without the reallocate callback the stream has to grow by allocating, copying and releasing.
    return VMemStream(&test_host::countedMemAlloc, &test_host::countedMemFree,
                      withRealloc ? &test_host::countedMemRealloc : nullptr, first, growBy);
  }
  // Moves the position: it rewinds, reads everything and leaves the stream at its end. Nothing is
  // read from an empty stream, as data() may then be null.
  static Bytes contents(VMemStream& stream) {
    Bytes out(stream.size());
    stream.seek(0, 0);
    if (!out.empty()) stream.read(out.data(), 1, uint32_t(out.size()));
    return out;
  }
  // The sizes asked of the allocation callbacks in this test, in order.
  std::vector<uint32_t> sizesAsked() const {
    const std::vector<uint32_t> all = test_host::memoryRequests();
    return std::vector<uint32_t>(all.begin() + long(firstRequest_), all.end());
  }
  static uint64_t releases() { return test_host::memoryCounts().releases; }
  // The n-th allocation call (1-based) and every later one answer none.
  static void refuseFromCall(uint64_t n) { test_host::memoryCounts().refusals.arm({n, true}); }

 private:
  size_t firstRequest_ = 0;
};

TEST_F(MemStream, OverTheHostsBlockReadsItsBytesAndStopsAtTheEnd) {
  Bytes block{0x01, 0x02, 0x03};
  VMemStream stream(block.data(), 3);
  stream.bigEndian = 1;
  EXPECT_FALSE(stream.bad());
  EXPECT_EQ(stream.size(), 3u);
  EXPECT_EQ(stream.readU16(), 0x0102u);
  // One byte is left where two are needed, so the answer is 0 and end of file is set, and the last
  // byte stays there for readByte.
  EXPECT_EQ(stream.readU16(), 0u);
  EXPECT_TRUE(stream.eof());
  EXPECT_EQ(stream.tell(), 2u) << "a value cut short does not move the position";
  EXPECT_EQ(stream.readByte(), 3);
  EXPECT_EQ(stream.readByte(), 0) << "past the end";
  EXPECT_EQ(stream.modifiedTime(), 0u);
}

TEST_F(MemStream, SeekStaysWithinTheData) {
  Bytes block(10, 0);
  VMemStream stream(block.data(), 10);
  struct Case {
    int32_t offset, origin;
    bool accepted;
    uint32_t position;
  } cases[] = {{0, 2, true, 10}, {1, 2, false, 10}, {-1, 0, false, 10}, {4, 0, true, 4},   {3, 1, true, 7},
               {4, 1, false, 7}, {-7, 1, true, 0},  {-10, 2, true, 0},  {11, 0, false, 0}, {0, 3, false, 0}};
  // The cases share one stream, so a relative seek starts from the position the case before it
  // left: 4 + 3 = 7, and then 7 + 4 = 11 is refused because it lies past 10. A refused seek leaves
  // the position alone.
  for (const Case& c : cases) {
    EXPECT_EQ(stream.seek(c.offset, c.origin), c.accepted) << c.offset << " from " << c.origin;
    EXPECT_EQ(stream.tell(), c.position) << c.offset << " from " << c.origin;
  }
}

TEST_F(MemStream, ReadAnswersWholeItemsAndSetsEofOnlyWhenShort) {
  Bytes block{1, 2, 3, 4, 5, 6, 7};
  VMemStream stream(block.data(), 7);
  stream.seek(2, 0);
  uint8_t buffer[8] = {};
  EXPECT_EQ(stream.read(buffer, 2, 4), 2u) << "5 bytes left: two whole items of 2";
  EXPECT_TRUE(stream.eof());
  EXPECT_EQ(Bytes(buffer, buffer + 5), (Bytes{3, 4, 5, 6, 7})) << "the bytes available are copied";
  EXPECT_EQ(stream.tell(), 7u);

  VMemStream exact(block.data(), 7);
  EXPECT_EQ(exact.read(buffer, 7, 1), 1u);
  EXPECT_FALSE(exact.eof()) << "reading exactly what is left meets no end";
  EXPECT_EQ(exact.read(buffer, 0, 5), 0u) << "items of no size";
}

TEST_F(MemStream, ReadWithACountPastThirtyTwoBitsDoesNotWrap) {
  Bytes block{1, 2, 3, 4};
  VMemStream stream(block.data(), 4);
  // Four bytes are enough for the huge request, because no more than the data left is copied.
  uint8_t buffer[4] = {};
  // 0x10000 x 0x10000 is 2^32 bytes: in 32 bits it would be 0 and read nothing.
  EXPECT_EQ(stream.read(buffer, 0x10000, 0x10000), 0u);
  EXPECT_EQ(stream.tell(), 4u);
  EXPECT_TRUE(stream.eof());
}

TEST_F(MemStream, ReadLineEndsAtEitherLineEndAndTakesAPairAsOne) {
  const std::string text = "one\r\ntwo\nthree\rfour\n\rfive";
  VMemStream stream(const_cast<char*>(text.data()), uint32_t(text.size()));
  char line[16];
  std::vector<std::string> lines;
  while (stream.readLine(line, sizeof line) != nullptr) lines.push_back(line);
  // The first character of a pair is kept as the line end and the second is swallowed, whichever
  // way round they come: \r\n leaves \r and \n\r leaves \n. The last line has no end and is
  // returned as it stands.
  EXPECT_EQ(lines, (std::vector<std::string>{"one\r", "two\n", "three\r", "four\n", "five"}));
  EXPECT_TRUE(stream.eof());
}

TEST_F(MemStream, ReadLineStopsAtItsCapacity) {
  const std::string text = "abcdef\n";
  VMemStream stream(const_cast<char*>(text.data()), uint32_t(text.size()));
  char line[4];
  ASSERT_NE(stream.readLine(line, 4), nullptr);
  EXPECT_STREQ(line, "abc");
  // A capacity of 4 leaves room for three characters and the terminator, and a capacity of 1 for
  // the terminator alone. That call takes nothing from the stream, so the next line still starts
  // at d.
  EXPECT_EQ(stream.readLine(line, 1), nullptr) << "no room for a character";
  ASSERT_NE(stream.readLine(line, 4), nullptr);
  EXPECT_STREQ(line, "def");
  ASSERT_NE(stream.readLine(line, 4), nullptr);
  EXPECT_STREQ(line, "\n");
  EXPECT_EQ(stream.readLine(line, 4), nullptr);
}

TEST_F(MemStream, AnOwnBlockGrowsByTheRestOrTheStepWhicheverIsMore) {
  // The first block has 4 bytes and the step is 2. The second write finds 1 byte free and is 2
  // over, so the block grows to 4 + 2 = 6. The third finds none free and is 5 over, which exceeds
  // the step, so it grows to 6 + 5 = 11.
  VMemStream stream = ownBlock(4, 2);
  EXPECT_TRUE(stream.bad()) << "a new own block holds no bytes";
  EXPECT_EQ(stream.write("abc", 1, 3), 3u);
  EXPECT_EQ(stream.capacity(), 4u);
  EXPECT_EQ(stream.write("def", 1, 3), 3u);
  EXPECT_EQ(stream.capacity(), 6u) << "2 bytes over: grown by the step";
  EXPECT_EQ(stream.size(), 6u);
  EXPECT_EQ(stream.write("ghijk", 1, 5), 5u);
  EXPECT_EQ(stream.capacity(), 11u) << "5 bytes over: grown by the rest";
  EXPECT_EQ(stream.size(), 11u);
  EXPECT_EQ(contents(stream), Bytes(reinterpret_cast<const uint8_t*>("abcdefghijk"),
                                    reinterpret_cast<const uint8_t*>("abcdefghijk") + 11));
  EXPECT_EQ(sizesAsked(), (std::vector<uint32_t>{4, 6, 11}));
}

// A plain function used as a callback has no context of its own, so the size goes into this
// variable. Tests set it to 0 first, and a 0 afterwards means that the callback was not called.
uint32_t presizedTo = 0;
// Needs a block that std::realloc accepts, so the allocation callback paired with it must hand out
// blocks from the same heap.
extern "C" void* recordingPresize(void* block, uint32_t size) {
  presizedTo = size;
  return std::realloc(block, size);
}

TEST_F(MemStream, APresizedBlockHoldsEveryCapacityItsWritesGrowToAndAsksTheSameSizes) {
  const auto writeAll = [](VMemStream& stream) {
    Bytes piece(150);
    for (size_t k = 0; k < piece.size(); ++k) piece[k] = uint8_t(k * 13);
    stream.write(piece.data(), 1, 150);  // more than one step at once
    // then by steps, the last of which passes the 990th byte
    for (uint32_t i = 0; i < 120; ++i) stream.write(piece.data() + i, 1, 7);
  };
  VMemStream plain = ownBlock(100, 64);
  writeAll(plain);
  const std::vector<uint32_t> plainSizes = sizesAsked();
  const Bytes plainBytes = contents(plain);

  // Starts the list of requests afresh, so that the sizes compared below are those of the second
  // stream alone.
  SetUp();
  VMemStream presized = ownBlock(100, 64);
  presizedTo = 0;
  // The writes come to 150 + 120 x 7 = 990 bytes. The capacity passes that: 100 grows by the
  // 64-byte step to 164, and 13 more steps lead to 996, so room for just 990 bytes would be too
  // small.
  presized.presizeOwnBlock(&recordingPresize, 990);
  writeAll(presized);
  EXPECT_EQ(sizesAsked(), plainSizes) << "the callbacks see the same sizes";
  EXPECT_EQ(contents(presized), plainBytes);
  EXPECT_GE(presizedTo, presized.capacity()) << "every capacity reached lies within the room taken";

  presizedTo = 0;
  VMemStream roomy = ownBlock(2000, 64);
  roomy.presizeOwnBlock(&recordingPresize, 990);
  EXPECT_EQ(presizedTo, 0u) << "bytes that fit the capacity take nothing";
}

TEST_F(MemStream, WithoutReallocateItGrowsByCopyingIntoANewBlock) {
  {
    VMemStream stream = ownBlock(2, 2, false);
    // The block of 2 is 3 bytes short, more than the step of 2, so one growth to 5 is enough and
    // exactly one old block is released.
    stream.write("abcde", 1, 5);
    EXPECT_EQ(contents(stream), (Bytes{'a', 'b', 'c', 'd', 'e'}));
    EXPECT_EQ(releases(), 1u) << "the old block";
  }
  EXPECT_EQ(releases(), 2u) << "the last block, at destruction";
}

TEST_F(MemStream, WritesAfterASeekOverwriteWithoutChangingTheSize) {
  VMemStream stream = ownBlock(16, 16);
  stream.write("0123456789", 1, 10);
  ASSERT_TRUE(stream.seek(0, 0));
  stream.write("abcd", 1, 4);
  // The size is the furthest point written so far, so going back and overwriting moves only the
  // position.
  EXPECT_EQ(stream.size(), 10u);
  EXPECT_EQ(stream.tell(), 4u);
  EXPECT_EQ(contents(stream), (Bytes{'a', 'b', 'c', 'd', '4', '5', '6', '7', '8', '9'}));
}

TEST_F(MemStream, AFailedGrowthReleasesTheBlockAndRefusesEveryLaterWrite) {
  refuseFromCall(2);
  VMemStream stream = ownBlock(4, 4);
  EXPECT_EQ(stream.write("abc", 1, 3), 3u);
  // One of the four bytes still fits and the other three need the refused growth. The answer is 0
  // all the same, although the size has gone up by that one byte.
  EXPECT_EQ(stream.write("defg", 1, 4), 0u);
  EXPECT_TRUE(stream.error());
  EXPECT_EQ(stream.size(), 4u) << "the bytes that fitted before the growth count";
  EXPECT_EQ(stream.takeBlock(), nullptr);
  EXPECT_EQ(releases(), 1u) << "the old block was released, not lost";
  EXPECT_EQ(stream.write("h", 1, 1), 0u);
}

TEST_F(MemStream, ACapacityPastThirtyTwoBitsIsAFailedGrowth) {
  // In 32 bits the sum would wrap to 0, so it has to be checked before the callback is called.
  VMemStream stream = ownBlock(4, 0xFFFFFFFCu);  // 4 + the step is 2^32
  EXPECT_EQ(stream.write("abcdef", 1, 6), 0u);
  EXPECT_TRUE(stream.error());
  EXPECT_EQ(sizesAsked(), (std::vector<uint32_t>{4})) << "no wrapped size is asked for";
  EXPECT_EQ(releases(), 1u);
}

TEST_F(MemStream, AFirstBlockThatCannotBeObtainedRefusesWrites) {
  refuseFromCall(1);
  VMemStream stream = ownBlock(0xFFFF, 0xFFFF);
  EXPECT_TRUE(stream.error());
  EXPECT_EQ(stream.write("a", 1, 1), 0u);
  stream.writeByte('b');
  EXPECT_EQ(stream.size(), 0u);
  EXPECT_EQ(stream.takeBlock(), nullptr);
}

TEST_F(MemStream, TheHostsBlockIsNeverWrittenPastItsEnd) {
  Bytes block{0, 0, 0};
  VMemStream stream(block.data(), 3);
  stream.seek(1, 0);
  // Only two places are left after the seek, so the write is cut short and answers 2. The single
  // byte after it is dropped.
  EXPECT_EQ(stream.write("abc", 1, 3), 2u);
  stream.writeByte('z');
  EXPECT_EQ(block, (Bytes{0, 'a', 'b'}));
  EXPECT_EQ(stream.size(), 3u);
  EXPECT_EQ(stream.takeBlock(), nullptr) << "the host's block is never given up";
}

TEST_F(MemStream, WritesOfNothingAnswerZero) {
  VMemStream stream = ownBlock(4, 4);
  EXPECT_EQ(stream.write(nullptr, 1, 3), 0u);
  EXPECT_EQ(stream.write("a", 0, 3), 0u);
  EXPECT_EQ(stream.write("a", 1, 0), 0u);
  EXPECT_EQ(stream.size(), 0u);
  EXPECT_EQ(stream.writeString("text"), 4);
  // Four characters give four bytes: the terminator is not written to the stream.
  EXPECT_EQ(stream.size(), 4u);
}

TEST_F(MemStream, PrintWritesUpTo1024CharactersAndNothingBeyond) {
  VMemStream stream = ownBlock(16, 16);
  const std::string longest(1024, 'x');
  EXPECT_EQ(stream.print("%s", longest.c_str()), 1024);
  EXPECT_EQ(stream.size(), 1024u);
  const std::string tooLong(1025, 'y');
  EXPECT_EQ(stream.print("%s", tooLong.c_str()), -1);
  EXPECT_EQ(stream.size(), 1024u) << "nothing of the longer text is written";
  EXPECT_EQ(stream.print("%d-%s", 42, "z"), 4);
  EXPECT_EQ(stream.print("%s", ""), 0);
  const Bytes all = contents(stream);
  EXPECT_EQ(std::string(all.end() - 4, all.end()), "42-z");
}

TEST_F(MemStream, CloseReleasesTheOwnBlockOnce) {
  VMemStream stream = ownBlock(8, 8);
  stream.write("ab", 1, 2);
  stream.close();
  EXPECT_EQ(releases(), 1u);
  EXPECT_EQ(stream.size(), 0u);
  EXPECT_TRUE(stream.bad());
  // A second close finds no block and releases nothing, so closing twice does no harm.
  stream.close();
  EXPECT_EQ(releases(), 1u);
}

TEST_F(MemStream, ATakenBlockIsTheCallersAndStillTellsItsSize) {
  void* block = nullptr;
  {
    VMemStream stream = ownBlock(8, 8);
    stream.write("abcdefghij", 1, 10);
    block = stream.takeBlock();
    // Giving up the block leaves the size readable, so the caller can still ask how many bytes it
    // received.
    EXPECT_EQ(stream.size(), 10u);
  }
  // Checked after the inner scope, when the destructor has run: the block must outlive the stream.
  EXPECT_EQ(releases(), 0u) << "the stream released nothing it gave up";
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, "abcdefghij", 10), 0);
  // From here the block belongs to the test, which releases it through the callback that matches
  // its allocation.
  test_host::countedMemFree(block);
}

}  // namespace
