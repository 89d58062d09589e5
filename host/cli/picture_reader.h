// Reading the pictures people start from (PNG, JPEG, GIF, ...), decoded from memory (a file's
// bytes or standard input) into RGBA by the libraries made for them. Every decoder checks the
// size its header claims against the pixel limit before it asks for the picture's memory, says
// what it found (the facts `lorq info` prints) and reports its rows to a StepProgress, which
// stops it after Ctrl-C. PNG and JPEG, read row by row, are reduced while they are decoded when
// the conversion scales them down far (see DecodeContext::readFor).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/cli/byte_view.h"
#include "host/cli/exit_status.h"
#include "host/cli/picture.h"
#include "host/cli/step_progress.h"
#include "host/cli/stop_guard.h"
#include "host/picture/pipeline.h"

namespace cli {

// What a decoder found besides the pixels.
struct PictureFacts {
  std::string format;   // a more exact name of the format than its family's ("PBM" for PNM), or ""
  std::string depth;    // the stored form in words: "8-bit RGBA", "1-bit gray", "palette of 16"
  uint32_t frames = 1;  // of an animation or a multi-page file
  uint32_t frame = 0;   // the one read
};

class DecodeContext {
 public:
  // maxPixels 0: no limit. frame: the frame asked for, or -1 (the first).
  DecodeContext(const std::string& name, uint64_t maxPixels, int32_t frame)
      : name_(name), maxPixels_(maxPixels), frame_(frame), busy_(name, "decoding") {}

  const std::string& name() const { return name_; }
  int32_t frameWanted() const { return frame_; }
  PictureFacts& facts() { return facts_; }

  // Throws Failure (unsupported) when width x height is over the limit; call it with the sizes
  // of the header before any buffer of their size is asked for. Starts the stop guard for a
  // large picture.
  void checkSize(uint64_t width, uint64_t height) const;
  // checkSize, then the progress of a decode of that many rows begins.
  void begin(uint32_t width, uint32_t height);
  // rows are decoded; throws Failure (stopped) after Ctrl-C.
  void rowsDone(uint32_t rows);
  // Throws Failure (stopped) after Ctrl-C.
  void checkStop() const;

  // The preparation the picture is read for: a decoder that reads row by row (PNG, JPEG) may
  // then reduce it on the way in, as far as the preparation's scaling allows. Without one (info,
  // show) every decoder gives the whole picture.
  void readFor(const picture::Settings* settings) { preparation_ = settings; }
  const picture::Settings* preparation() const { return preparation_; }
  // A decoder that reduced the picture says what it stands for.
  void noteShrunk(const picture::Shrunk& shrunk) { shrunk_ = shrunk; }
  const std::optional<picture::Shrunk>& shrunk() const { return shrunk_; }

 private:
  std::string name_;
  uint64_t maxPixels_;
  int32_t frame_;
  PictureFacts facts_;
  BusyStep busy_;  // the decode as a whole, for the stop guard
  std::unique_ptr<StepProgress> progress_;
  const picture::Settings* preparation_ = nullptr;
  std::optional<picture::Shrunk> shrunk_;
};

// "W x H pixels is more than the limit ..." for NAME, when over maxPixels (0: no limit).
void checkPixelLimit(const std::string& name, uint64_t width, uint64_t height, uint64_t maxPixels);

// The failure of a header that claims more pixels than the file's bytes can hold: held is the
// file's size, needed the least size those pixels take.
Failure claimsMoreThanHeld(const std::string& name, uint64_t width, uint64_t height, uint64_t held, uint64_t needed);

// The decoders, one per library. Each throws Failure: notWellFormed when its library refuses the
// bytes, unsupported for a variant it does not read or a size over the limit.
Picture decodePng(ByteView bytes, DecodeContext& context);
Picture decodeJpeg(ByteView bytes, DecodeContext& context);
Picture decodeGif(const std::vector<uint8_t>& bytes, DecodeContext& context);
Picture decodePnm(const std::vector<uint8_t>& bytes, DecodeContext& context);
Picture decodeWebp(const std::vector<uint8_t>& bytes, DecodeContext& context);
Picture decodeTiff(const std::vector<uint8_t>& bytes, DecodeContext& context);
Picture decodeBmp(const std::vector<uint8_t>& bytes, DecodeContext& context);

}  // namespace cli
