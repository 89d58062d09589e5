#include "host/web/page_session.h"

#include <cstring>

#include "host/cli/picture_ops.h"
#include "interface/result_codes.h"

namespace web {
namespace {

cli::Picture copyOf(const cli::Picture& picture) {
  cli::Picture copy(picture.width, picture.height);
  if (!picture.rgba.empty()) std::memcpy(copy.rgba.data(), picture.rgba.data(), picture.rgba.size());
  return copy;
}

// The two colours each one-bit format loads as (set and clear pixels).
cli::Rgba inkOf(uint32_t) { return {0, 0, 0, 255}; }
cli::Rgba paperOf(uint32_t formatId) {
  return formatId == OTA ? cli::Rgba{102, 204, 102, 255} : cli::Rgba{255, 255, 255, 255};
}

bool ditherFor(Method method, const cli::Picture& picture) {
  switch (method) {
    case Method::floydSteinberg: return true;
    case Method::none: return false;
    default: break;
  }
  return cli::hasMoreThanTwoColours(picture);
}

// What this build's steps do: those of the command before the picture steps of scaling, canvas,
// background, tone and the command's own dithering.
void checkSupported(const ConvertSettings& settings) {
  const bool supported = settings.geometry == Geometry::asIs && settings.background == 0xFFFFFF &&
                         (settings.method == Method::automatic || settings.method == Method::floydSteinberg ||
                          settings.method == Method::none) &&
                         settings.thresholdPercent < 0 && !settings.normalize;
  if (!supported) throw Failure{NSUP, "this build converts without scaling, threshold, tone or background yet"};
}

}  // namespace

uint8_t* PageSession::newPictureSource(uint32_t width, uint32_t height) {
  source_ = cli::Picture(width, height);
  sourceFormat_ = 0;
  return source_.rgba.data();
}

void PageSession::loadFileSource(const std::vector<uint8_t>& bytes, uint32_t formatId) {
  source_ = filter_.load(bytes, formatId);
  sourceFormat_ = formatId;
}

FileFacts PageSession::facts(const std::vector<uint8_t>& bytes, uint32_t formatId) const {
  return filter_.facts(bytes, formatId);
}

// The steps of `lorq convert` for a handset output, in its order: on white, then inverted as
// it is seen (a one-bit source swaps its two colours), then reduced by the filter.
int32_t PageSession::colourNamed(const char* name) { return std::strcmp(name, "white") == 0 ? 0xFFFFFF : -1; }

void PageSession::convert(const ConvertSettings& settings) {
  if (source_.pixelCount() == 0) throw Failure{BADA, "there is no picture to convert"};
  checkSupported(settings);
  cli::Picture picture = copyOf(source_);
  cli::compositeOverWhite(picture);
  if (settings.invert) {
    if (sourceFormat_ != 0) {
      cli::swapColours(picture, inkOf(sourceFormat_), paperOf(sourceFormat_));
    } else {
      cli::negate(picture);
    }
  }
  output_ = filter_.save(picture, settings.formatId, ditherFor(settings.method, picture));
  preview_ = filter_.load(output_, settings.formatId);
}

}  // namespace web
