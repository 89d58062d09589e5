#include "formats/monochrome_save.h"

#include <cstddef>
#include <memory>
#include <new>

#include "formats/otb.h"
#include "formats/wbmp.h"
#include "imaging/luma.h"
#include "imaging/progress.h"
#include "imaging/row_converter.h"
#include "imaging/row_stride.h"
#include "interface/image_frame.h"
#include "interface/result_codes.h"
#include "interface/save_options.h"
#include "stream/vstream.h"

namespace {

// The OTB header holds width and height in 16 bits.
constexpr uint32_t kLargestOtbSide = 0xFFFF;
// The largest row, in bytes, that the row converter's signed 32-bit fields describe.
constexpr uint64_t kLargestRowBytes = 0x7FFFFFFF;

// OTB: a set bit is black, so the bits are inverted when entry 0 is the darker one. WBMP: a set
// bit is white, so they are inverted when entry 0 is the lighter one. Equal lumas never invert.
bool invertRows(const Palette& palette, MonochromeFormat format) {
  const uint8_t luma0 = luma(palette.entries[0]);
  const uint8_t luma1 = luma(palette.entries[1]);
  return format == MonochromeFormat::otb ? luma0 < luma1 : luma0 > luma1;
}

// Brings the frame down to two colours, 8 bits per pixel, in place. The frame keeps owning what it
// owned: a frame that owns its pixels lets the reduction release them when it replaces them, and
// one that does not (a loaded frame) keeps them the host's. After a reduction the frame owns its
// new pages. Answers RCOK, or IERR when the reduction fails or declines (the frame is then as it
// was, apart from the settings, and its rows are not converted: an unreduced 8-bit frame holds
// indices, not the bits of two colours).
uint32_t reduceToTwoColours(ImageFrame& frame, const ImageDoc& doc, const glib::ImageSave& options) {
  Palette& settings = frame.palette;
  settings.grayscale = 1;
  settings.treeDepth = options.treeDepth;
  settings.dither = options.dither;
  settings.progress = doc.progress;
  settings.progressData = doc.progressData;
  const void* heldPixels = frame.pixels;
  if (frame.reduceColors(2, nullptr, 1, 1) == -1) return IERR;
  // A declined indexed reduction answers success and leaves the frame exactly as it was, pixels
  // included; a done one always gives the frame new 8-bit pixels.
  if (frame.pixels == heldPixels || frame.bitCount != 8) return IERR;
  frame.ownsPixels = 1;
  return RCOK;
}

// Rows are packed from 1 or 8 bits per pixel (a reduced frame has 8); rows of both are taken to
// be padded to 4 bytes.
RowConverter rowJob(const ImageFrame& frame, uint8_t* outputRow, const glib::ImageSave& options) {
  RowConverter job{};
  job.mapThroughPalette = 0;
  job.outputRow = outputRow;
  job.paletteEntries = frame.palette.entries;
  job.sourceRows = static_cast<const uint8_t*>(frame.pixels);
  job.width = int32_t(frame.width);
  job.rowCount = int32_t(frame.height);
  job.sourceBits = int32_t(frame.bitCount);
  job.targetBits = 1;
  job.sourceRowBytes = int32_t(rowStride(frame.width, frame.bitCount, true));
  job.targetRowBytes = int32_t(rowStride(frame.width, 1, true));
  job.reversedBytes = 0;
  job.rgb565 = 0;
  job.grayOutput = options.grayOutput;
  return job;
}

// The output row, zero-filled so that a row the converter leaves alone writes no stale bytes;
// none when it cannot be had or its size does not fit the converter.
std::unique_ptr<uint8_t[]> allocateOutputRow(const ImageFrame& frame) {
  const uint64_t bytes = rowStride(frame.width, 1, true);
  if (rowStride(frame.width, frame.bitCount, true) > kLargestRowBytes || bytes > kLargestRowBytes) return nullptr;
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size_t(bytes)]());
}

void invertBytes(uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) bytes[i] = uint8_t(~bytes[i]);
}

// Converts and writes every row; answers RCOK, USRA, IERR or WERR for the row that stopped them.
uint32_t writeRows(VStream& stream, const ImageFrame& frame, const RowConverter& job, bool invert, uint32_t interval,
                   ProgressReporter& progress) {
  // The file's row: (width + 7) / 8 bytes, though the converted row is padded to 4.
  const uint32_t rowBytes = uint32_t(rowStride(frame.width, 1, false));
  for (uint32_t y = 0; y < frame.height; ++y) {
    if (interval != 0 && y % interval == 0 && progress.report(int32_t(y + 1)) == 0) return USRA;
    uint8_t* row = convertRow(job, int32_t(y));
    if (row == nullptr) return IERR;
    if (invert) invertBytes(row, rowBytes);
    // A frame 0 pixels wide has rows of no bytes: there is nothing to write, and nothing fails.
    if (rowBytes != 0 && stream.write(row, rowBytes, 1) != 1) return WERR;
  }
  return RCOK;
}

}  // namespace

uint32_t saveMonochrome(VStream& stream, ImageDoc* doc, const glib::ImageSave* options, MonochromeFormat format) {
  if (options == nullptr) return BADA;
  ImageFrame& frame = *static_cast<ImageFrame*>(doc->frames.at(0));
  const bool otb = format == MonochromeFormat::otb;
  if (otb) {
    if (frame.width > kLargestOtbSide || frame.height > kLargestOtbSide) return BADA;
    writeOtbHeader(stream, frame.width, frame.height);  // sets the stream's bigEndian
  }

  const uint32_t interval = progressInterval(doc->progress, frame.width, frame.height);
  ProgressReporter progress(doc->progress, doc->progressData, frame.height, "preparing...");
  if (interval != 0) progress.report(-1);

  if (int32_t(frame.bitCount) > 1) {
    const uint32_t reduced = reduceToTwoColours(frame, *doc, *options);
    if (reduced != RCOK) return reduced;
  }
  if (!otb) writeWbmpHeader(stream, frame.width, frame.height);

  const bool invert = invertRows(frame.palette, format);
  // Only rows of 1 or 8 bits per pixel can be packed; a successful reduction leaves 8.
  if (frame.bitCount != 1 && frame.bitCount != 8) return IERR;

  std::unique_ptr<uint8_t[]> outputRow = allocateOutputRow(frame);
  progress.setMessage("saving...");
  uint32_t result = IERR;  // no row buffer: nothing is converted or written
  if (outputRow != nullptr) {
    result = writeRows(stream, frame, rowJob(frame, outputRow.get(), *options), invert, interval, progress);
  }
  if (interval != 0) progress.report(-2);
  if (stream.error()) result = WERR;
  return result;
}
