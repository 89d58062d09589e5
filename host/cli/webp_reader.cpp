// WebP through libwebp: a still picture decoded a piece of the file at a time (so that the rows
// decoded so far show on the progress bar and Ctrl-C stops between pieces), an animation frame by
// frame, each frame the whole canvas as a viewer shows it.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "host/cli/exit_status.h"
#include "host/cli/picture_reader.h"

namespace cli {
namespace {

constexpr size_t kPieceBytes = 64 * 1024;

Failure malformed(const std::string& name, const char* why) {
  return Failure(ExitStatus::notWellFormed, name + ": not a well-formed WebP file (" + why + ")");
}

// SUSPENDED is the decoder waiting for more bytes. Once the whole file has been handed over, that
// can only mean that its end is missing.
const char* statusWords(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "a feature this libwebp does not read";
    case VP8_STATUS_NOT_ENOUGH_DATA:
    case VP8_STATUS_SUSPENDED: return "it is cut short";
    default: return "its data is damaged";
  }
}

std::string storedForm(const WebPBitstreamFeatures& features) {
  const char* kind = features.format == 2 ? "lossless" : features.format == 1 ? "lossy" : "mixed";
  return std::string(kind) + (features.has_alpha ? ", RGBA" : ", RGB");
}

struct IncrementalDeleter {
  void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};

// libwebp writes its rows straight into the picture's own bytes, so there is no copy at the end.
// The picture is declared before the decoder and thus outlives it, and its buffer must not be
// resized while the decoder lives.
Picture decodeStill(const std::vector<uint8_t>& bytes, const WebPBitstreamFeatures& features, DecodeContext& context) {
  context.begin(uint32_t(features.width), uint32_t(features.height));
  Picture picture(uint32_t(features.width), uint32_t(features.height));
  const size_t stride = size_t(picture.width) * 4;
  std::unique_ptr<WebPIDecoder, IncrementalDeleter> decoder(
      WebPINewRGB(MODE_RGBA, picture.rgba.data(), picture.rgba.size(), int(stride)));
  if (!decoder) throw std::bad_alloc();
  VP8StatusCode status = VP8_STATUS_SUSPENDED;
  // Goes on only while the decoder asks for more: a finished picture or an error ends the loop,
  // and bytes after that point are not looked at. A file of 153600 bytes goes in as pieces of
  // 65536, 65536 and 22528.
  for (size_t at = 0; at < bytes.size() && status == VP8_STATUS_SUSPENDED;) {
    const size_t piece = std::min(kPieceBytes, bytes.size() - at);
    status = WebPIAppend(decoder.get(), bytes.data() + at, piece);
    at += piece;
    // Stays 0 while the decoder has no row to show yet, as when the first piece holds little more
    // than headers.
    int lastRow = 0;
    WebPIDecGetRGB(decoder.get(), &lastRow, nullptr, nullptr, nullptr);
    context.rowsDone(uint32_t(lastRow > 0 ? lastRow : 0));
  }
  if (status != VP8_STATUS_OK) throw malformed(context.name(), statusWords(status));
  return picture;
}

struct AnimationDeleter {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// A frame may cover only part of the canvas and build on the ones before it, so reaching frame N
// means decoding every frame from 0 to N. The decoder borrows the file's bytes, which must stay in
// place until it is gone.
Picture decodeAnimation(const std::vector<uint8_t>& bytes, DecodeContext& context) {
  WebPAnimDecoderOptions options;
  // Fails when the libwebp found at run time does not match the headers compiled against, which is
  // no fault of the file.
  if (!WebPAnimDecoderOptionsInit(&options)) throw Failure(ExitStatus::internal, context.name() + ": libwebp refused");
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData data{bytes.data(), bytes.size()};
  std::unique_ptr<WebPAnimDecoder, AnimationDeleter> decoder(WebPAnimDecoderNew(&data, &options));
  if (!decoder) throw malformed(context.name(), "its animation cannot be read");
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) throw malformed(context.name(), "its animation cannot be read");
  // Frames count from 0, and a negative number stands for no choice, which gives the first frame.
  const uint32_t wanted = context.frameWanted() < 0 ? 0 : uint32_t(context.frameWanted());
  if (wanted >= info.frame_count) {
    throw Failure(ExitStatus::unsupported, context.name() + ": the WebP has " + std::to_string(info.frame_count) +
                                               (info.frame_count == 1 ? " frame" : " frames") + ", there is no frame " +
                                               std::to_string(wanted));
  }
  context.begin(info.canvas_width, info.canvas_height);
  Picture picture(info.canvas_width, info.canvas_height);
  for (uint32_t frame = 0; frame <= wanted; ++frame) {
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp)) {
      throw malformed(context.name(), "a frame is damaged or cut short");
    }
    // The canvas belongs to the decoder and is overwritten by the next call, so the wanted frame
    // is copied out at once. Both sides are canvas width x height x 4 bytes, which holds because
    // the colour mode is RGBA.
    if (frame == wanted) std::memcpy(picture.rgba.data(), canvas, picture.rgba.size());
    // Spreads the canvas rows over the frames to decode: with 300 rows and frame 2 wanted, the
    // reports are 100, 200 and 300. The product is taken in 64 bits so that it cannot overflow
    // before the division.
    context.rowsDone(uint32_t(uint64_t(info.canvas_height) * (frame + 1) / (wanted + 1)));
  }
  // The frames after the one read are decoded too, so that a damaged one is found.
  for (uint8_t* canvas = nullptr; WebPAnimDecoderHasMoreFrames(decoder.get());) {
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp)) {
      throw malformed(context.name(), "a frame is damaged or cut short");
    }
    // The rows were all reported in the loop above, so here the interrupt is looked at without
    // moving the bar.
    context.checkStop();
  }
  context.facts().frames = info.frame_count;
  context.facts().frame = wanted;
  return picture;
}

}  // namespace

Picture decodeWebp(const std::vector<uint8_t>& bytes, DecodeContext& context) {
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (status != VP8_STATUS_OK) throw malformed(context.name(), statusWords(status));
  context.facts().depth = storedForm(features);
  // The size comes from the header alone and is checked before either decoder allocates a picture
  // of it.
  context.checkSize(uint64_t(features.width), uint64_t(features.height));
  if (features.has_animation) return decodeAnimation(bytes, context);
  // Frame 0 of a still picture is the picture itself, so only higher numbers are refused.
  if (context.frameWanted() > 0) {
    throw Failure(ExitStatus::unsupported, context.name() + ": the WebP has 1 frame, there is no frame " +
                                               std::to_string(context.frameWanted()));
  }
  return decodeStill(bytes, features, context);
}

}  // namespace cli
