// OTB, the over-the-air logo bitmap: an info field (bit 7: further info bytes follow, bit 4:
// 16-bit sizes), the further info bytes, the width and the height (one byte each, or 16 bits most
// significant byte first), the depth, then the rows, top first, each of (width + 7) / 8 bytes.
// A bit of 1 is a black pixel, 0 the light green background.
#pragma once

#include <cstdint>

#include "interface/format_info.h"
#include "interface/host_records.h"

class VStream;

// GetFileInfo for OTB: a new record in *place with formatId OTA, the width, the height, the depth
// as bitCount (any value), the stream's size and time, and the description "Nokia Logo Bitmap".
uint32_t readOtbInfo(VStream& stream, glib::PHNInfo** place);
// LoadImageData for OTB: a new 32-bit frame at the end of doc's frames; depth 1 only.
uint32_t loadOtb(VStream& stream, ImageDoc* doc);
// The six-byte header that the save writes: always the 16-bit form, depth 1; the low 16 bits of
// width and height.
void writeOtbHeader(VStream& stream, uint32_t width, uint32_t height);
