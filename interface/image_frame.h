// One bitmap of the host's document: depth, size, pixels, colour table and the settings that
// steer colour reduction. Host and filter share the layout; the host owns the frames of a document.
#pragma once

#include <cstdint>

#include "gen/basic_string.h"
#include "interface/callbacks.h"
#include "interface/handles.h"
#include "interface/layout_check.h"
#include "interface/object_model/object_model.h"

class FrameAttachment;
LORQ_MICROSOFT_CLASS(FrameAttachment, void, ".?AVFrameAttachment@@")

// A polymorphic object that a frame may carry; an owning frame destroys it through its virtual
// deleting destructor. A host attaches objects of its own classes (derived from this one, or any
// class with a virtual destructor in the host's object model).
class FrameAttachment LORQ_BOUNDARY_ROOT(FrameAttachment) {
 public:
  LORQ_VIRTUAL ~FrameAttachment() {}
};

struct Palette {
  uint8_t entries[256][4];  // byte 0 red, 1 green, 2 blue, 3 alpha
  uint8_t dither;           // dither while reducing colours
  uint8_t grayscale;        // make the reduced palette gray
  uint8_t alignRows;        // rows of pixels are padded to a multiple of 4 bytes
  uint8_t skipTransparent;  // the quantizer ignores pixels whose byte 3 is 0
  int32_t treeDepth;        // quantizer tree depth (below 2: derived from the colour count)
  int32_t paletteSize;
  ProgressFn progress;  // the host's progress callback for the colour reduction, or none
  uint32_t progressData;
};

struct ImageFrame {
  // A frame around a loaded 32-bit buffer. With copy clear the buffer stays the caller's: the
  // frame never releases it (ownsPixels ends clear).
  ImageFrame(void* pixels, uint32_t width, uint32_t height, bool copy);
  // Releases the host arrays and text, then the owned pixels, metafile and attachment.
  ~ImageFrame();
  ImageFrame(const ImageFrame&) = delete;
  ImageFrame& operator=(const ImageFrame&) = delete;

  // Gives the frame a new 32-bit buffer (a page-allocated copy when copy is set), releasing the
  // old contents first when the frame owns them. ownsPixels and the palette are not changed.
  void setPixels32(void* pixels, uint32_t width, uint32_t height, bool copy);
  // Gives the frame a buffer of another depth (the colour reduction's index pixels), releasing
  // owned contents as setPixels32 does and storing alignRows in the palette settings.
  void setPixels(void* pixels, uint32_t bitCount, uint32_t width, uint32_t height, uint8_t alignRows);
  // Reduces the frame in place to an 8-bit indexed frame of at most maxColors colours; answers
  // the number of colours of the new palette, or -1 on failure.
  int32_t reduceColors(uint32_t maxColors, const char* caption, uint8_t swapRedBlue, uint8_t alignRows);

  uint32_t bitCount;  // 1, 4, 8, 24 or 32; all bits set once destroyed
  uint32_t width;
  uint32_t height;
  uint8_t ownsPixels;  // the frame releases pixels, metafile and attachment
  void* pixels;        // row 0 first; an owned buffer is made of committed pages
  HENHMETAFILE metafile;
  FrameAttachment* attachment;
  Palette palette;
  gen::basic_string<char> hostText;
  gen::array<unsigned char> hostBytesA;
  gen::array<unsigned char> hostBytesB;
  uint32_t hostField0;
  uint8_t hostRecord[16];
  uint32_t hostField1;
  int32_t hostField2;
  uint32_t hostFields3[2];
  int32_t hostField4;
  double resolutionX;  // dots per inch
  double resolutionY;

 private:
  void releaseOwnedContents();
  // Releases the owned contents and forgets pixels, metafile and attachment.
  void dropContents();
};

#if LORQ_PIN_LAYOUT
static_assert(offsetof(Palette, dither) == 1024, "Palette layout");
static_assert(offsetof(Palette, skipTransparent) == 1027, "Palette layout");
static_assert(offsetof(Palette, treeDepth) == 1028, "Palette layout");
static_assert(offsetof(Palette, paletteSize) == 1032, "Palette layout");
static_assert(offsetof(Palette, progress) == 1036, "Palette layout");
static_assert(offsetof(Palette, progressData) == 1040, "Palette layout");
static_assert(sizeof(Palette) == 1044, "Palette layout");

static_assert(LORQ_OFFSET(ImageFrame, width) == 4, "ImageFrame layout");
static_assert(LORQ_OFFSET(ImageFrame, height) == 8, "ImageFrame layout");
static_assert(LORQ_OFFSET(ImageFrame, ownsPixels) == 12, "ImageFrame layout");
static_assert(LORQ_OFFSET(ImageFrame, pixels) == 16, "ImageFrame layout");
static_assert(LORQ_OFFSET(ImageFrame, metafile) == 20, "ImageFrame layout");
static_assert(LORQ_OFFSET(ImageFrame, attachment) == 24, "ImageFrame layout");
static_assert(LORQ_OFFSET(ImageFrame, palette) == 28, "ImageFrame layout");
static_assert(LORQ_OFFSET(ImageFrame, hostText) == 1072, "ImageFrame layout");
static_assert(LORQ_OFFSET(ImageFrame, hostBytesA) == 1096, "ImageFrame layout");
static_assert(LORQ_OFFSET(ImageFrame, hostBytesB) == 1120, "ImageFrame layout");
static_assert(LORQ_OFFSET(ImageFrame, hostField0) == 1144, "ImageFrame layout");
static_assert(LORQ_OFFSET(ImageFrame, hostRecord) == 1148, "ImageFrame layout");
static_assert(LORQ_OFFSET(ImageFrame, hostField2) == 1168, "ImageFrame layout");
static_assert(LORQ_OFFSET(ImageFrame, hostField4) == 1180, "ImageFrame layout");
static_assert(LORQ_OFFSET(ImageFrame, resolutionX) == 1184, "ImageFrame layout");
static_assert(LORQ_OFFSET(ImageFrame, resolutionY) == 1192, "ImageFrame layout");
static_assert(sizeof(ImageFrame) == 1200, "ImageFrame layout");
#endif
