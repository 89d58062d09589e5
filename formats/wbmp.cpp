/*
 * Handles WBMP for the filter: it parses the header for an information record, decodes one-bit
 * rows into the host's 32-bit buffer, and writes the header that a save puts ahead of its rows.
 * The header is two zero bytes, then width and height in groups of 7 bits. A load checks all of
 * that before asking for pixels; afterwards the load-buffer steps settle who releases them.
 */
#include "formats/wbmp.h"

#include "formats/info_record.h"
#include "formats/load_buffer.h"
#include "formats/one_bit_rows.h"
#include "imaging/progress.h"
#include "interface/result_codes.h"
#include "stream/vstream.h"

namespace {

constexpr const char* kDescription = "Wireless Mono Bitmap";
constexpr const char* kLoadingMessage = "loading...";
constexpr uint8_t kMoreBytesFollow = 0x80;
constexpr uint8_t kValueBits = 0x7F;
constexpr int kLargestGroupCount = 5;  // 32 bits in groups of 7, from bit 28 down

constexpr OneBitColours kWbmpColours = {{255, 255, 255, 255}, {0, 0, 0, 255}};
// Built at compile time; a set bit gives opaque white, where the OTB table gives black.
constexpr OneBitExpansion kWbmpPixels(kWbmpColours);

struct Size {
  uint32_t width = 0;
  uint32_t height = 0;
};

bool readSize(VStream& stream, Size* size) {
  return readMultiByteInt(stream, &size->width) && readMultiByteInt(stream, &size->height);
}

// Decodes the rows, reporting before every interval-th row (no reports for an interval of 0).
uint32_t decodeRows(VStream& stream, ProgressReporter& progress, uint32_t interval, uint32_t* pixels,
                    const Size& size) {
  if (interval != 0) progress.report(-1);
  const VectorForm form = processorVectorForm();
  // Each decoded row moves cell on by its width, so rows lie end to end without padding.
  uint32_t* cell = pixels;
  for (uint32_t y = 0; y < size.height; ++y) {
    if (interval != 0 && y % interval == 0 && progress.report(int32_t(y + 1)) == 0) return USRA;
    if (!decodeOneBitRow(stream, &cell, size.width, kWbmpPixels, form)) return BADI;
  }
  // Reached only after the last row: a stopped or short load returns without this closing report.
  if (interval != 0) progress.report(-2);
  return RCOK;
}

}  // namespace

bool readMultiByteInt(VStream& stream, uint32_t* value) {
  uint32_t result = 0;
  uint8_t byte;
  do {
    byte = stream.readByte();
    if (inputFailed(stream)) return false;
    // The bytes 0x81 0x20 give 1, then (1 << 7) | 0x20 = 160.
    result = (result << 7) | (byte & kValueBits);  // bits shifted out at the top are lost
  } while (byte & kMoreBytesFollow);
  *value = result;
  return true;
}

void writeMultiByteInt(VStream& stream, uint32_t value) {
  constexpr int kLast = kLargestGroupCount - 1;
  // Group 0 holds bits 28 to 31, group 4 the lowest seven. For 160 the first group kept is 3, so
  // the bytes are 0x81 0x20.
  const auto groupOf = [value](int group) { return uint8_t((value >> (7 * (kLast - group))) & kValueBits); };
  int first = 0;  // the first group that is not 0; the value 0 still takes the last one
  while (first < kLast && groupOf(first) == 0) ++first;
  uint8_t bytes[kLargestGroupCount];
  for (int group = first; group <= kLast; ++group) {
    bytes[group - first] = uint8_t(groupOf(group) | (group < kLast ? kMoreBytesFollow : 0));
  }
  stream.write(bytes, uint32_t(kLargestGroupCount - first), 1);
}

uint32_t readWbmpInfo(VStream& stream, glib::PHNInfo** place) {
  // The record is in *place before anything is parsed, so a BADI below still leaves the caller a
  // partly filled one.
  glib::PHNInfo* info = newInfoRecord(place);
  if (info == nullptr) return OMEM;
  uint8_t fixedHeader[2];
  if (stream.read(fixedHeader, 2, 1) != 1 || fixedHeader[0] != 0 || fixedHeader[1] != 0) return BADI;
  Size size;
  if (!readSize(stream, &size)) return BADI;
  info->width = size.width;
  info->height = size.height;
  info->bitCount = 1;
  describeInfoRecord(*info, stream, kDescription);
  return RCOK;
}

uint32_t loadWbmp(VStream& stream, ImageDoc* doc) {
  // Comparing with 0 gives the same answer in either byte order, so bigEndian need not be set.
  const uint16_t fixedHeader = stream.readU16();
  if (inputFailed(stream) || fixedHeader != 0) return BADI;
  Size size;
  if (!readSize(stream, &size) || size.width == 0 || size.height == 0) return BADI;
  // Made before the buffer: its message allocates, and a failure then leaves nothing behind.
  ProgressReporter progress(doc->progress, doc->progressData, size.height, kLoadingMessage);
  uint32_t* pixels = allocateLoadPixels(*doc, size.width, size.height);
  if (pixels == nullptr) return failLoadWithoutPixels(*doc);
  const uint32_t interval = progressInterval(doc->progress, size.width, size.height);
  const uint32_t result = decodeRows(stream, progress, interval, pixels, size);
  // Passes on BADI for short data or USRA for a host stop; rows already decoded are dropped with
  // the buffer.
  if (result != RCOK) return abandonLoadPixels(*doc, pixels, result);
  return handPixelsToNewFrame(*doc, pixels, size.width, size.height);
}

void writeWbmpHeader(VStream& stream, uint32_t width, uint32_t height) {
  static const uint8_t kFixedHeader[2] = {0, 0};
  stream.write(kFixedHeader, 2, 1);
  writeMultiByteInt(stream, width);
  writeMultiByteInt(stream, height);
}
