/*
 * Pins down the memory behaviour of the string, the array and the pointer list: what is counted,
 * when a block grows and by how much, and who frees it. The tests read and sometimes set the
 * public count, capacity and data fields directly, because callers depend on these exact values.
 * Blocks that a container gives up or does not free itself are freed by the test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gen/basic_string.h"
#include "interface/pointer_list.h"

namespace {

using String = gen::basic_string<char>;

TEST(BasicString, CountsTheTerminatorAndStartsAtTheInitialCapacity) {
  String s("saving...");
  EXPECT_EQ(s.length(), 9u);
  EXPECT_EQ(s.count, 10u);
  EXPECT_EQ(s.capacity, 64u);
  EXPECT_STREQ(s.c_str(), "saving...");
}

TEST(BasicString, EmptyTextsAndNoText) {
  String none(nullptr);
  EXPECT_EQ(none.count, 0u);
  // A null text counts nothing, not even a terminator, so the length cannot simply be count - 1
  // here. There is still a block whose first character is 0.
  EXPECT_EQ(none.length(), 0u);
  EXPECT_EQ(none.data[0], 0);
  String empty("");
  EXPECT_EQ(empty.count, 1u);
  EXPECT_EQ(empty.length(), 0u);
}

TEST(BasicString, GrowsExactlyToTheTextAndItsTerminator) {
  String s("x");
  const std::string longText(100, 'a');
  s.assign(longText.c_str());
  // The block goes from 64 to 100 characters plus the terminator, without rounding up or doubling.
  EXPECT_EQ(s.capacity, 101u);
  EXPECT_EQ(s.count, 101u);
  s.assign("short");
  EXPECT_EQ(s.capacity, 101u) << "a shorter text keeps the block";
  EXPECT_STREQ(s.c_str(), "short");
}

TEST(BasicString, ConcatenationAppendsTheTextToANewString) {
  String abc("abc");
  String joined = abc.concat("; Quantize...");
  EXPECT_STREQ(joined.c_str(), "abc; Quantize...");
  // 3 characters plus 13 make 16, and the terminator is not part of the length.
  EXPECT_EQ(joined.length(), 16u);
  EXPECT_STREQ(abc.c_str(), "abc");
  EXPECT_STREQ(abc.concat(nullptr).c_str(), "abc");
  EXPECT_STREQ(abc.concat("").c_str(), "abc");
}

TEST(BasicString, HandingOverTheBufferLeavesTheStringEmpty) {
  String s("Wireless Mono Bitmap");
  char* taken = s.release_buffer();
  EXPECT_EQ(s.data, nullptr);
  EXPECT_EQ(s.count, 0u);
  EXPECT_EQ(s.capacity, 0u);
  EXPECT_STREQ(taken, "Wireless Mono Bitmap");
  // The caller owns the buffer after the hand-over and frees it with the array form.
  delete[] taken;
  s.assign("");
  EXPECT_EQ(s.count, 1u) << "a string without a block gets one of a single byte";
  EXPECT_EQ(s.capacity, 1u);
}

// A move takes the block itself and allocates none (the leak checkers of the asan preset and of
// memcheck see a block allocated and lost here).
TEST(BasicString, AMoveTakesTheBlockAndLeavesTheOtherEmpty) {
  String from("Over The Air Bitmap");
  // Noted before the move, because the source gives up its pointer.
  const char* block = from.c_str();
  const String to(static_cast<String&&>(from));
  EXPECT_EQ(to.c_str(), block);
  EXPECT_EQ(to.count, 20u);
  EXPECT_EQ(to.capacity, 64u);
  EXPECT_EQ(to.initialCapacity, 64u);
  EXPECT_EQ(from.data, nullptr);
  EXPECT_EQ(from.count, 0u);
  EXPECT_EQ(from.capacity, 0u);
}

// Zero means equal, which is what find looks for.
int compareBytes(const unsigned char* element, const unsigned char* value) { return *element - *value; }
int countingCompare(const unsigned char*, const unsigned char*) {
  ADD_FAILURE() << "compare called on an empty array";
  return 0;
}

TEST(Array, FindAnswersTheFirstMatchOrMinusOne) {
  gen::array<unsigned char> bytes(64, 32);
  const unsigned char value = 7;
  // On an empty array the answer has to come without calling the comparison, which would fail the
  // test.
  EXPECT_EQ(bytes.find(&value, &countingCompare), -1);
  const unsigned char content[] = {1, 7, 3, 7};
  std::memcpy(bytes.data, content, 4);
  // The count is set by hand after writing into the block of 64; find looks no further than count.
  // The value 7 stands at positions 1 and 3, and the first wins.
  bytes.count = 4;
  EXPECT_EQ(bytes.find(&value, &compareBytes), 1);
  const unsigned char missing = 9;
  EXPECT_EQ(bytes.find(&missing, &compareBytes), -1);
}

TEST(Array, ReserveGrowsExactlyOrCutsTheCount) {
  gen::array<unsigned char> bytes(64, 32);
  for (int i = 0; i < 10; ++i) bytes.data[i] = static_cast<unsigned char>(i);
  bytes.count = 10;
  // A request below the count drops the elements past it, 10 down to 5, but keeps the block of 64.
  // The request for 70 then replaces the block with one of exactly that size and carries the
  // remaining elements over.
  bytes.reserve(5);
  EXPECT_EQ(bytes.count, 5u);
  EXPECT_EQ(bytes.capacity, 64u);
  bytes.reserve(70);
  EXPECT_EQ(bytes.capacity, 70u);
  EXPECT_EQ(bytes.count, 5u);
  EXPECT_EQ(bytes.data[4], 4);
  gen::array<unsigned char> none(0, 32);
  EXPECT_EQ(none.data, nullptr);
  EXPECT_EQ(none.capacity, 0u);
}

TEST(PointerList, AppendGrowsByTheStepWhenFull) {
  PointerList list{};
  list.growBy = 1;
  int a = 0, b = 0;
  list.append(&a);
  EXPECT_EQ(list.capacity, 1u);
  EXPECT_EQ(list.count, 1u);
  list.append(&b);
  EXPECT_EQ(list.capacity, 2u);
  EXPECT_EQ(list.at(1), &b);
  // The list leaves its item block to the caller, who returns it with free; the pointed-to
  // variables are not the list's either.
  std::free(list.items);
}

TEST(PointerList, CheckedAccessCarriesIndexAndCount) {
  PointerList list{};
  try {
    list.at(0);
    FAIL() << "no exception";
  } catch (const gen::genlib_out_of_range& e) {
    EXPECT_EQ(e.index, 0u);
    EXPECT_EQ(e.count, 0u);
  }
  // Catching by the base class shows that code handling genlib_error also receives the range
  // error.
  EXPECT_THROW(list.at(3), gen::genlib_error);
}

}  // namespace
