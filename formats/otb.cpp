#include "formats/otb.h"

#include "formats/info_record.h"
#include "formats/load_buffer.h"
#include "formats/one_bit_rows.h"
#include "interface/result_codes.h"
#include "stream/vstream.h"

namespace {

constexpr const char* kDescription = "Nokia Logo Bitmap";
constexpr uint8_t kMoreInfoBytes = 0x80;
constexpr uint8_t kSixteenBitSizes = 0x10;
constexpr uint8_t kDepthLoaded = 1;

constexpr OneBitColours kOtbColours = {{0, 0, 0, 255}, {102, 204, 102, 255}};
constexpr OneBitExpansion kOtbPixels(kOtbColours);

// Reads the info field and skips the further info bytes up to the first with bit 7 clear. False
// when the data ends before that.
bool readInfoField(VStream& stream, uint8_t* infoField) {
  *infoField = stream.readByte();
  if (inputFailed(stream)) return false;
  uint8_t byte = *infoField;
  while (byte & kMoreInfoBytes) {
    byte = stream.readByte();
    if (inputFailed(stream)) return false;
  }
  return true;
}

// A width or a height: its size is set by the first info byte alone.
uint32_t readDimension(VStream& stream, uint8_t infoField) {
  return (infoField & kSixteenBitSizes) ? stream.readU16() : stream.readByte();
}

struct Header {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 0;
};

uint32_t decodeRows(VStream& stream, uint32_t* pixels, const Header& header) {
  const VectorForm form = processorVectorForm();
  uint32_t* cell = pixels;
  for (uint32_t y = 0; y < header.height; ++y) {
    if (!decodeOneBitRow(stream, &cell, header.width, kOtbPixels, form)) return BADI;
  }
  return RCOK;
}

}  // namespace

uint32_t readOtbInfo(VStream& stream, glib::PHNInfo** place) {
  glib::PHNInfo* info = newInfoRecord(place);
  if (info == nullptr) return OMEM;
  stream.bigEndian = 1;
  uint8_t infoField;
  if (!readInfoField(stream, &infoField)) return BADI;
  info->formatId = OTA;
  info->width = readDimension(stream, infoField);
  info->height = readDimension(stream, infoField);
  if (info->width == 0 || info->height == 0) return BADI;
  info->bitCount = stream.readByte();
  // Taken before the stream's size is asked: a file stream finds its size with a seek, which
  // clears the end-of-file flag of a header cut short.
  const bool cutShort = inputFailed(stream);
  describeInfoRecord(*info, stream, kDescription);
  return cutShort ? BADI : RCOK;
}

uint32_t loadOtb(VStream& stream, ImageDoc* doc) {
  stream.bigEndian = 1;
  uint8_t infoField;
  if (!readInfoField(stream, &infoField)) return BADI;
  Header header;
  header.width = readDimension(stream, infoField);
  header.height = readDimension(stream, infoField);
  header.depth = stream.readByte();
  if (header.width == 0 || header.height == 0) return BADI;
  // A header cut short is a damaged file, whatever values the reads at the end gave.
  if (inputFailed(stream)) return BADI;
  if (header.depth != kDepthLoaded) return UNSF;
  uint32_t* pixels = allocateLoadPixels(*doc, header.width, header.height);
  if (pixels == nullptr) return failLoadWithoutPixels(*doc);
  const uint32_t result = decodeRows(stream, pixels, header);
  if (result != RCOK) return abandonLoadPixels(*doc, pixels, result);
  return handPixelsToNewFrame(*doc, pixels, header.width, header.height);
}

void writeOtbHeader(VStream& stream, uint32_t width, uint32_t height) {
  stream.bigEndian = 1;
  stream.writeByte(kSixteenBitSizes);
  stream.writeU16(width & 0xFFFF);
  stream.writeU16(height & 0xFFFF);
  stream.writeByte(kDepthLoaded);
}
