#include "formats/load_buffer.h"

#include <new>

#include "gen/errors.h"
#include "interface/image_frame.h"
#include "interface/result_codes.h"

namespace {

constexpr uint64_t kLargestBuffer = 0xFFFFFFFFu;
constexpr uint32_t kBitsPerPixel = 32;

// A frame around the host's buffer, or none when it cannot be allocated (its own members
// allocate too, and throw when that fails).
ImageFrame* newFrameAround(uint32_t* pixels, uint32_t width, uint32_t height) {
  try {
    return new ImageFrame(pixels, width, height, false);
  } catch (const gen::genlib_out_of_memory&) {
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

bool appendFrame(ImageDoc& doc, ImageFrame* frame) {
  try {
    doc.frames.append(frame);
    return true;
  } catch (const gen::genlib_out_of_memory&) {
    return false;
  }
}

}  // namespace

bool pixelBufferFits(uint32_t width, uint32_t height) {
  return uint64_t(width) * height * (kBitsPerPixel / 8) <= kLargestBuffer;
}

uint32_t* allocateLoadPixels(ImageDoc& doc, uint32_t width, uint32_t height) {
  if (!pixelBufferFits(width, height)) return nullptr;
  return static_cast<uint32_t*>(doc.allocPixels(width, height, kBitsPerPixel, 1));
}

uint32_t failLoadWithoutPixels(ImageDoc& doc) {
  doc.freePixels(nullptr);
  return OMEM;
}

uint32_t abandonLoadPixels(ImageDoc& doc, uint32_t* pixels, uint32_t result) {
  doc.freePixels(pixels);
  return result;
}

uint32_t handPixelsToNewFrame(ImageDoc& doc, uint32_t* pixels, uint32_t width, uint32_t height) {
  ImageFrame* frame = newFrameAround(pixels, width, height);
  if (frame == nullptr) return abandonLoadPixels(doc, pixels, OMEM);
  if (!appendFrame(doc, frame)) {
    delete frame;  // a frame never releases a loaded buffer: that stays with the load
    return abandonLoadPixels(doc, pixels, OMEM);
  }
  doc.freePixels(nullptr);  // the buffer is the frame's now: nothing left to release
  return RCOK;
}
