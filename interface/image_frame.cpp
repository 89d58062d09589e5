#include "interface/image_frame.h"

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
      hostText(nullptr),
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
  if (ownsPixels) releaseOwnedContents();
  pixels = nullptr;
  metafile = nullptr;
  attachment = nullptr;
  bitCount = 0xFFFFFFFFu;
}

void ImageFrame::releaseOwnedContents() {
  if (pixels != nullptr) platform::releasePages(pixels);
  if (metafile != nullptr) platform::deleteMetafile(metafile);
  if (attachment != nullptr) delete attachment;
}

void ImageFrame::setPixels32(void* buffer, uint32_t newWidth, uint32_t newHeight, bool copy) {
  if (ownsPixels) releaseOwnedContents();
  pixels = nullptr;
  metafile = nullptr;
  attachment = nullptr;
  width = newWidth;
  height = newHeight;
  bitCount = 32;
  if (!copy) {
    pixels = buffer;
    return;
  }
  const size_t bytes = size_t(newWidth) * newHeight * 4;
  void* block = platform::allocatePages(bytes);
  if (block == nullptr) return;
  if (buffer != nullptr) std::memcpy(block, buffer, bytes);
  pixels = block;
}

void ImageFrame::setPixels(void* buffer, uint32_t newBitCount, uint32_t newWidth, uint32_t newHeight,
                           uint8_t alignRows) {
  if (ownsPixels) releaseOwnedContents();
  width = newWidth;
  bitCount = newBitCount;
  height = newHeight;
  pixels = nullptr;
  metafile = nullptr;
  attachment = nullptr;
  palette.alignRows = alignRows;
  pixels = buffer;
}
