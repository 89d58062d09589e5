// The image data of a PNG of the common kind (8-bit gray, gray and alpha, RGB or RGBA, not
// interlaced, no tRNS), read without libpng: the IDAT chunks inflated as one stream by ISA-L's
// igzip, about twice as fast as zlib, and unfiltered here, into the rows libpng gives when asked
// for RGBA (without ISA-L, which is opened on the first such file, libpng reads them). libpng
// still reads everything before the first IDAT chunk. Only image data with
// nothing unusual about it is read so: consecutive IDAT chunks whose CRCs hold, a zlib stream
// with the usual 32 KB window, then ancillary chunks of sane sizes and IEND, all whole and with
// their CRCs. Anything else, and any fault the stream shows while it is inflated (bad data, its
// check, too little or too much of it), is left to libpng, whose verdict stays the command's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "host/cli/byte_view.h"

namespace cli {

struct IsalLibrary;

// Where the rows go: the reader asks for row y's place, writes its RGBA pixels there and says
// when it is done. The place of row y - 1 must keep its pixels until row y is done (the filters
// predict from them).
class PngRowSink {
 public:
  virtual uint8_t* place(uint32_t y) = 0;
  virtual void done(uint32_t y) = 0;

 protected:
  ~PngRowSink() = default;
};

class PlainPngData {
 public:
  // channels: 1 gray, 2 gray and alpha, 3 RGB, 4 RGBA, of 8 bits. firstIdat: the offset of the
  // first IDAT chunk (its length). Nothing when the chunks from there on are not of the plain kind.
  static std::optional<PlainPngData> find(ByteView bytes, size_t firstIdat, uint32_t width, uint32_t height,
                                          unsigned channels);
  // Every row into the sink; false at the first fault of the stream (the rows given are then of
  // no use). What the sink throws passes through.
  bool read(PngRowSink& sink) const;

 private:
  PlainPngData(const IsalLibrary& isal, uint32_t width, uint32_t height, unsigned channels)
      : isal_(&isal), width_(width), height_(height), channels_(channels) {}

  const IsalLibrary* isal_;
  std::vector<std::pair<const uint8_t*, uint32_t>> pieces_;  // the data of each IDAT chunk
  uint32_t width_, height_;
  unsigned channels_;
};

}  // namespace cli
