// The module's operator new and delete on Windows, in a program of their own: a released large
// block is handed out again only for a request it holds and is not far larger than, and never
// to two users at once.
#include <malloc.h>

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "platform/kept_heap_blocks.h"

namespace {

struct KeptHeapBlocks : ::testing::Test {
  void SetUp() override { platform::releaseKeptHeapBlocks(); }
  void TearDown() override { platform::releaseKeptHeapBlocks(); }
};

TEST_F(KeptHeapBlocks, AReleasedLargeBlockServesTheNextRequestItHolds) {
  struct Case {
    size_t released, requested;
    bool sameBlock;
  } cases[] = {
      {229384, 229384, true},  // the quantizer's node block, save after save
      {200000, 150000, true},  // smaller, but more than half
      {200000, 40000, false},  // far smaller: the block waits for a larger request
      {70000, 300000, false},  // larger than the kept block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.released << " then " << c.requested);
    platform::releaseKeptHeapBlocks();
    void* released = ::operator new(c.released);
    std::memset(released, 0xAB, c.released);
    ::operator delete(released);
    auto* requested = static_cast<unsigned char*>(::operator new(c.requested));
    // A block that is not handed out stays kept, so the request cannot get its address either.
    if (c.sameBlock) {
      EXPECT_EQ(requested, released);
    } else {
      EXPECT_NE(requested, released);
    }
    EXPECT_GE(_msize(requested), c.requested);
    std::memset(requested, 0xCD, c.requested);  // every byte of the request is the caller's
    ::operator delete(requested, c.requested);
  }
}

TEST_F(KeptHeapBlocks, ArraysAndNothrowRequestsShareTheKeptBlocks) {
  auto* rows = new uint8_t[100000];
  delete[] rows;
  auto* again = new (std::nothrow) uint8_t[100000];
  EXPECT_EQ(again, rows);
  delete[] again;
}

// Threads passing large blocks through the two kept places each keep theirs to themselves: a block
// handed to two threads at once would show the other's bytes.
TEST_F(KeptHeapBlocks, ThreadsEachGetABlockOfTheirOwn) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 3000;
  constexpr size_t kSize = 96 * 1024;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int round = 0; round < kRounds; ++round) {
        auto* block = static_cast<unsigned char*>(::operator new(kSize + size_t(round % 7) * 1000));
        std::memset(block, t + 1, kSize);
        std::this_thread::yield();
        for (size_t i = 0; i < kSize; i += 1024) {
          if (block[i] != t + 1) ++failures[size_t(t)];
        }
        ::operator delete(block);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[size_t(t)], 0) << "thread " << t;
}

}  // namespace
