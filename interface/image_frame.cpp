#include "interface/image_frame.h"

#include <cstdint>
#include <cstring>

#include "platform/metafile.h"
#include "platform/pages.h"

namespace {
constexpr uint32_t kInitialCapacity = 64;
constexpr uint32_t kGrowBy = 32;
}  // namespace

ImageFrame::ImageFrame(void* buffer, uint32_t frameWidth, uint32_t frameHeight, bool copy)
    : bitCount(32),
      width(0),
      height(0),
      ownsPixels(1),
      pixels(nullptr),
      metafile(nullptr),
      attachment(nullptr),
      palette(),
      hostText(),
      hostBytesA(kInitialCapacity, kGrowBy),
      hostBytesB(kInitialCapacity, kGrowBy),
      hostField0(0),
      hostRecord(),
      hostField1(0),
      hostField2(-1),
      hostFields3(),
      hostField4(10),
      resolutionX(72.0),
      resolutionY(72.0) {
  palette.dither = 1;
  palette.grayscale = 0;
  palette.alignRows = 1;
  palette.treeDepth = 0;
  palette.paletteSize = 256;
  palette.progress = nullptr;
  setPixels32(buffer, frameWidth, frameHeight, copy);
  // The loaded buffer stays the host's: the frame never releases it.
  ownsPixels = 0;
}

ImageFrame::~ImageFrame() {
  // The host arrays and text are members: they follow this body, the last declared first.
  dropContents();
  bitCount = 0xFFFFFFFFu;
}

void ImageFrame::releaseOwnedContents() {
  if (pixels != nullptr) platform::releasePages(pixels);
  if (metafile != nullptr) platform::deleteMetafile(metafile);
  if (attachment != nullptr) object_model::destroy(attachment);
}

void ImageFrame::dropContents() {
  if (ownsPixels) releaseOwnedContents();
  pixels = nullptr;
  metafile = nullptr;
  attachment = nullptr;
}

void ImageFrame::setPixels32(void* buffer, uint32_t newWidth, uint32_t newHeight, bool copy) {
  dropContents();
  width = newWidth;
  height = newHeight;
  bitCount = 32;
  if (!copy) {
    pixels = buffer;
    return;
  }
  // A size that does not fit the address space is a copy that cannot be had: pixels stay none.
  const uint64_t bytes = uint64_t(newWidth) * newHeight * 4;
  if (bytes > SIZE_MAX) return;
  void* block = platform::allocatePages(size_t(bytes));
  if (block == nullptr) return;
  if (buffer != nullptr) std::memcpy(block, buffer, size_t(bytes));
  pixels = block;
}

void ImageFrame::setPixels(void* buffer, uint32_t newBitCount, uint32_t newWidth, uint32_t newHeight,
                           uint8_t alignRows) {
  dropContents();
  width = newWidth;
  bitCount = newBitCount;
  height = newHeight;
  palette.alignRows = alignRows;
  pixels = buffer;
}
