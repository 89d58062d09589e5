// WBMP type 0, the one-bit wireless bitmap: two zero bytes (type 0, no extension headers), the
// width and the height as multi-byte integers, then the rows, top first, each of (width + 7) / 8
// bytes. A bit of 1 is white, 0 black.
#pragma once

#include <cstdint>

#include "interface/format_info.h"
#include "interface/host_records.h"

class VStream;

// A multi-byte integer: big-endian base 128, bit 7 set on every byte but the last. Reading keeps
// the low 32 bits and has no limit on the number of bytes; false as soon as a byte meets the end
// of the data (*value is then not to be used).
bool readMultiByteInt(VStream& stream, uint32_t* value);
// Writes 1 to 5 bytes with one write call; its outcome shows in the stream's error flag.
void writeMultiByteInt(VStream& stream, uint32_t value);

// GetFileInfo for WBMP: a new record in *place with the header's width and height (0 allowed),
// bitCount 1, the stream's size and time, and the description "Wireless Mono Bitmap".
uint32_t readWbmpInfo(VStream& stream, glib::PHNInfo** place);
// LoadImageData for WBMP: a new 32-bit frame at the end of doc's frames, with progress reports
// and stopping when the host asks.
uint32_t loadWbmp(VStream& stream, ImageDoc* doc);
// The header of a file of width x height pixels; the save writes the rows after it.
void writeWbmpHeader(VStream& stream, uint32_t width, uint32_t height);
