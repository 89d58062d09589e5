// The host's own members of its boundary records.
#include "host_boundary.h"

// A set module counts as one library reference held by the entry and is given back here; the four
// strings free their buffers afterwards.
FormatEntry::~FormatEntry() {
  if (module != nullptr) FreeLibrary(module);
}

ImageFrame::ImageFrame(uint32_t frameBitCount, uint32_t frameWidth, uint32_t frameHeight, void* framePixels, bool owns)
    : bitCount(frameBitCount),
      width(frameWidth),
      height(frameHeight),
      ownsPixels(owns ? 1 : 0),
      pixels(framePixels),
      metafile(nullptr),
      attachment(nullptr),
      palette(),
      hostText(),
      hostBytesA(64, 32),
      hostBytesB(64, 32),
      hostField0(0),
      hostRecord(),
      hostField1(0),
      hostField2(-1),
      hostFields3(),
      hostField4(10),
      resolutionX(72.0),
      resolutionY(72.0) {
  // palette() has zeroed the whole record, so just the non-zero settings follow.
  palette.dither = 1;
  palette.alignRows = 1;
  palette.paletteSize = 256;
}

ImageFrame::~ImageFrame() {
  // A frame that does not own its pixels leaves the attachment alone as well.
  if (!ownsPixels) return;
  // Releasing pages takes size 0 and the base address that VirtualAlloc returned.
  if (pixels != nullptr) VirtualFree(pixels, 0, kMemRelease);
  delete attachment;
}
