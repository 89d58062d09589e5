/*
 * Checks who owns what in an image frame: its pixel pages, its metafile and its attachment.
 * Counters for destroyed attachments and deleted metafiles show whether a frame released its
 * contents or merely dropped the pointers, which depends on ownsPixels. Page allocation and the
 * list that holds frames are tested alongside.
 */
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <cstring>
#include <vector>

#include "interface/host_records.h"
#include "interface/image_frame.h"
#include "platform/metafile.h"
#include "platform/pages.h"

namespace {

struct CountingAttachment : object_model::HostDerived<CountingAttachment, FrameAttachment> {
  explicit CountingAttachment(int* destroyedCount) : destroyed(destroyedCount) {}
  // Counts through a pointer to the test's variable, which must outlive the attachment.
  ~CountingAttachment() LORQ_OVERRIDE { ++*destroyed; }
  int* destroyed;
};

#if defined(_WIN32)
// A real, empty metafile; it counts as deleted once the system no longer knows the handle.
HENHMETAFILE fakeMetafile() { return CloseEnhMetaFile(CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr)); }
bool metafileAlive(HENHMETAFILE m) { return GetEnhMetaFileHeader(m, 0, nullptr) != 0; }
#else
// Off Windows a non-null value is enough, as the tests merely store the handle and count its
// deletions.
HENHMETAFILE fakeMetafile() { return reinterpret_cast<HENHMETAFILE>(static_cast<uintptr_t>(0x1000)); }
#endif

// Deletions seen so far: the stand-in's count off Windows; on Windows 0 or 1 for the handle.
unsigned long deletionsOf(HENHMETAFILE m) {
#if defined(_WIN32)
  return metafileAlive(m) ? 0 : 1;
#else
  (void)m;
  // The count runs on across tests, so compare it with a value read beforehand and not with 0.
  return platform::metafileDeletions();
#endif
}

TEST(ImageFrame, ALoadedFrameTakesTheBufferWithItsDefaultSettings) {
  std::vector<uint32_t> buffer(6, 0xFF000000u);
  ImageFrame frame(buffer.data(), 3, 2, false);
  EXPECT_EQ(frame.bitCount, 32u);
  EXPECT_EQ(frame.width, 3u);
  EXPECT_EQ(frame.height, 2u);
  EXPECT_EQ(frame.pixels, buffer.data());
  EXPECT_EQ(frame.ownsPixels, 0);
  EXPECT_EQ(frame.palette.dither, 1);
  EXPECT_EQ(frame.palette.grayscale, 0);
  EXPECT_EQ(frame.palette.alignRows, 1);
  EXPECT_EQ(frame.palette.treeDepth, 0);
  EXPECT_EQ(frame.palette.paletteSize, 256);
  EXPECT_EQ(frame.palette.progress, nullptr);
  EXPECT_EQ(frame.metafile, nullptr);
  EXPECT_EQ(frame.attachment, nullptr);
  EXPECT_EQ(frame.hostText.length(), 0u);
  EXPECT_EQ(frame.hostBytesA.capacity, 64u);
  EXPECT_EQ(frame.hostField2, -1);
  EXPECT_EQ(frame.hostField4, 10);
  EXPECT_DOUBLE_EQ(frame.resolutionX, 72.0);
  EXPECT_DOUBLE_EQ(frame.resolutionY, 72.0);
}

TEST(ImageFrame, CopyingMakesASeparatePageAllocatedBuffer) {
  std::vector<uint32_t> source = {1, 2, 3, 4};
  ImageFrame frame(nullptr, 0, 0, false);
  // Set before the copy is made, so that the frame's destructor releases the copied pages.
  frame.ownsPixels = 1;
  frame.setPixels32(source.data(), 2, 2, true);
  ASSERT_NE(frame.pixels, nullptr);
  ASSERT_NE(frame.pixels, source.data());
  // Changing the source afterwards proves that the frame reads its own memory.
  source[0] = 99;
  EXPECT_EQ(static_cast<uint32_t*>(frame.pixels)[0], 1u);
  EXPECT_EQ(static_cast<uint32_t*>(frame.pixels)[3], 4u);
}

TEST(ImageFrame, AFrameThatDoesNotOwnItsContentsOnlyForgetsThem) {
  int destroyed = 0;
  std::vector<uint32_t> buffer(4);
  ImageFrame frame(buffer.data(), 2, 2, false);
  auto* attachment = new CountingAttachment(&destroyed);
  HENHMETAFILE metafile = fakeMetafile();
  frame.metafile = metafile;
  frame.attachment = attachment;
  const unsigned long deletionsBefore = deletionsOf(metafile);
  // The new contents replace the old ones. With ownsPixels at 0, the metafile and the attachment
  // are set to null without being deleted.
  frame.setPixels32(nullptr, 1, 1, false);
  EXPECT_EQ(frame.metafile, nullptr);
  EXPECT_EQ(frame.attachment, nullptr);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(deletionsOf(metafile), deletionsBefore);
  // The test still owns the attachment, so it deletes it here.
  delete attachment;
}

TEST(ImageFrame, AnOwningFrameReleasesItsContentsOnceOnDestruction) {
  int destroyed = 0;
  HENHMETAFILE metafile = fakeMetafile();
  const unsigned long deletionsBefore = deletionsOf(metafile);
  // Raw storage lets the test call the destructor itself, with no second automatic call at the end
  // of the scope.
  alignas(ImageFrame) unsigned char storage[sizeof(ImageFrame)];
  ImageFrame* frame = new (storage) ImageFrame(nullptr, 0, 0, false);
  // This one flag governs the pixels, the metafile and the attachment together.
  frame->ownsPixels = 1;
  frame->pixels = platform::allocatePages(4096);
  frame->metafile = metafile;
  frame->attachment = new CountingAttachment(&destroyed);
  frame->~ImageFrame();
  EXPECT_EQ(deletionsOf(metafile), deletionsBefore + 1);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(frame->bitCount, 0xFFFFFFFFu) << "a destroyed frame reads -1";
  EXPECT_EQ(frame->pixels, nullptr);
}

TEST(ImageFrame, SetPixelsReleasesOwnedPixelsAndStoresTheRowAlignment) {
  ImageFrame frame(nullptr, 0, 0, false);
  frame.ownsPixels = 1;
  frame.pixels = platform::allocatePages(64);
  // Five packed rows of 5 bytes need 25 bytes, so 40 are enough.
  void* indices = platform::allocatePages(40);
  // Releases the 64-byte block first, since the frame owns it. The new block then falls under the
  // same flag and goes with the frame's destruction.
  frame.setPixels(indices, 8, 5, 5, 0);
  EXPECT_EQ(frame.pixels, indices);
  EXPECT_EQ(frame.bitCount, 8u);
  EXPECT_EQ(frame.width, 5u);
  EXPECT_EQ(frame.height, 5u);
  EXPECT_EQ(frame.palette.alignRows, 0);
  EXPECT_EQ(frame.ownsPixels, 1) << "ownership is the caller's business";
}

TEST(ImageFrame, PagesStartZeroFilled) {
  auto* block = static_cast<unsigned char*>(platform::allocatePages(10000));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(block[i], 0);
  platform::releasePages(block);
  // A request for no bytes gives null, so callers cannot tell it from a failed allocation by the
  // pointer.
  EXPECT_EQ(platform::allocatePages(0), nullptr);
}

TEST(ImageDocFrames, AppendingToAnEmptyListWithStepOne) {
  PointerList frames{};
  frames.growBy = 1;
  ImageFrame* frame = new ImageFrame(nullptr, 1, 1, false);
  frames.append(frame);
  EXPECT_EQ(frames.capacity, 1u);
  EXPECT_EQ(frames.count, 1u);
  // The list stores untyped pointers, so the cast back is needed for the frame's destructor to
  // run. The frame goes first, because its address is read from the item block freed next.
  delete static_cast<ImageFrame*>(frames.at(0));
  std::free(frames.items);
}

}  // namespace
