/*
 * Drives a stdio-backed stream over real scratch files and compares its return values, its bad,
 * eof and error states, and the bytes left on disk. Where a test reads back what the stream wrote,
 * the stream is closed or goes out of scope first, because buffered bytes may not have reached the
 * file until then. Each test uses its own file names, so none relies on another having run.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "stream/vstdio_file_stream.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::readFile;
using testing_support::scratchPath;
using testing_support::writeFile;

TEST(FileStream, APathThatCannotBeOpenedGivesABadStream) {
  VStdioFileStream stream(scratchPath("no-such-folder/none.bin").c_str(), "rb");
  EXPECT_TRUE(stream.bad());
  EXPECT_EQ(stream.file, nullptr);
  // A stream built without a path is bad until open succeeds on that same object.
  VStdioFileStream unopened;
  EXPECT_TRUE(unopened.bad());
  EXPECT_TRUE(unopened.open(scratchPath("opened.bin").c_str(), "wb"));
  EXPECT_FALSE(unopened.bad());
}

TEST(FileStream, ReadByteAtTheEndAnswers0xFFWithEofSet) {
  writeFile(scratchPath("one.bin"), {0x2A});
  VStdioFileStream stream(scratchPath("one.bin").c_str(), "rb");
  EXPECT_EQ(stream.readByte(), 0x2A);
  EXPECT_FALSE(stream.eof());
  // 0xFF is also a legal data byte, so callers need eof() to tell the two apart.
  EXPECT_EQ(stream.readByte(), 0xFF);
  EXPECT_TRUE(stream.eof());
  EXPECT_FALSE(stream.error());
}

TEST(FileStream, SizeCountsBufferedBytesAndKeepsThePosition) {
  VStdioFileStream stream(scratchPath("ten.bin").c_str(), "wb");
  EXPECT_EQ(stream.write("0123456789", 1, 10), 10u);
  EXPECT_EQ(stream.size(), 10u);
  // Measuring must put the position back at 10, or the next byte would land elsewhere.
  EXPECT_EQ(stream.tell(), 10u);
  stream.writeByte(0x141);  // the low 8 bits
  EXPECT_EQ(stream.size(), 11u);
  stream.close();
  EXPECT_EQ(readFile(scratchPath("ten.bin")).back(), 0x41);
}

TEST(FileStream, ModifiedTimeIsTheFilesInSecondsSince1970) {
  writeFile(scratchPath("dated.bin"), {1, 2, 3});
  VStdioFileStream stream(scratchPath("dated.bin").c_str(), "rb");
  const int64_t now = int64_t(std::time(nullptr));
  const int64_t stamp = int64_t(stream.modifiedTime());
  // The five seconds allow for clock differences, while a stamp in milliseconds would fall far
  // outside the window.
  EXPECT_LE(stamp, now + 5);
  EXPECT_GE(stamp, now - 24 * 3600) << "a file written just now";
}

TEST(FileStream, WriteOfNothingAnswersZeroAndLeavesTheFile) {
  {
    VStdioFileStream stream(scratchPath("empty.bin").c_str(), "wb");
    // A null source writes nothing even though four items are asked for.
    EXPECT_EQ(stream.write(nullptr, 1, 4), 0u);
    EXPECT_GE(stream.writeString("ab"), 0);
    EXPECT_EQ(stream.writeString(nullptr), -1);
  }
  EXPECT_EQ(readFile(scratchPath("empty.bin")), (Bytes{'a', 'b'}));
}

TEST(FileStream, ReadAnswersWholeItemsAndSetsEofWhenShort) {
  writeFile(scratchPath("seven.bin"), {1, 2, 3, 4, 5, 6, 7});
  VStdioFileStream stream(scratchPath("seven.bin").c_str(), "rb");
  ASSERT_TRUE(stream.seek(2, 0));
  uint8_t buffer[8] = {};
  // From offset 2 five bytes remain: two whole pairs, then a lone byte that counts as no item but
  // makes the read hit the end.
  EXPECT_EQ(stream.read(buffer, 2, 4), 2u);
  EXPECT_TRUE(stream.eof());
  // Origin 2 counts from the end, so -1 lands on the last byte, 7.
  EXPECT_TRUE(stream.seek(-1, 2));
  EXPECT_EQ(stream.readByte(), 7);
  EXPECT_FALSE(stream.seek(0, 7)) << "no such origin";
}

TEST(FileStream, ReadLineKeepsTheLineFeed) {
  writeFile(scratchPath("lines.txt"), {'a', 'b', '\n', 'c', 'd', 'e', 'f'});
  VStdioFileStream stream(scratchPath("lines.txt").c_str(), "rb");
  char line[4];
  ASSERT_NE(stream.readLine(line, 4), nullptr);
  EXPECT_STREQ(line, "ab\n");
  // Capacity 4 holds three characters and the terminator, so "cdef" comes back as "cde" and then
  // "f".
  ASSERT_NE(stream.readLine(line, 4), nullptr);
  EXPECT_STREQ(line, "cde") << "at most capacity - 1 characters";
  ASSERT_NE(stream.readLine(line, 4), nullptr);
  EXPECT_STREQ(line, "f");
  EXPECT_EQ(stream.readLine(line, 4), nullptr);
  EXPECT_EQ(stream.readLine(line, 0), nullptr);
}

TEST(FileStream, PrintHasNoLengthLimit) {
  const std::string text(3000, 'p');
  {
    VStdioFileStream stream(scratchPath("printed.txt").c_str(), "wb");
    // 3000 letters plus "!" and "7" make 3002.
    EXPECT_EQ(stream.print("%s!%d", text.c_str(), 7), 3002);
  }
  EXPECT_EQ(readFile(scratchPath("printed.txt")).size(), 3002u);
}

TEST(FileStream, CloseLeavesAStreamWithoutAFile) {
  VStdioFileStream stream(scratchPath("closed.bin").c_str(), "wb");
  stream.close();
  EXPECT_TRUE(stream.bad());
  stream.close();  // and the destructor closes nothing more
}

}  // namespace
