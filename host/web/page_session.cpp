#include "host/web/page_session.h"

#include <cstring>
#include <optional>

#include "host/cli/picture_ops.h"
#include "host/picture/background.h"
#include "host/picture/pipeline.h"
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

// The command's settings (host/cli/convert_command.cpp) for the page's: the same preparation.
picture::Settings pictureSettings(const ConvertSettings& settings) {
  picture::Settings out;
  out.geometry = settings.geometry == Geometry::fit      ? picture::Geometry::fit
                 : settings.geometry == Geometry::canvas ? picture::Geometry::canvas
                                                         : picture::Geometry::asIs;
  out.box = {settings.boxWidth, settings.boxHeight};
  out.crop = settings.crop;
  out.background =
      picture::Rgb{uint8_t(settings.background >> 16), uint8_t(settings.background >> 8), uint8_t(settings.background)};
  out.twoColours = true;
  switch (settings.method) {
    case Method::automatic: out.method = picture::Method::automatic; break;
    case Method::floydSteinberg: out.method = picture::Method::floydSteinberg; break;
    case Method::atkinson: out.method = picture::Method::atkinson; break;
    case Method::ordered: out.method = picture::Method::ordered; break;
    case Method::none: out.method = picture::Method::none; break;
  }
  if (settings.thresholdPercent >= 0) out.thresholdPercent = uint32_t(settings.thresholdPercent);
  out.normalize = settings.normalize;
  out.invert = settings.invert;
  return out;
}

}  // namespace

uint8_t* PageSession::newPictureSource(uint32_t width, uint32_t height) {
  forgetSource();
  source_ = cli::Picture(width, height);
  return source_.rgba.data();
}

void PageSession::loadFileSource(const std::vector<uint8_t>& bytes, uint32_t formatId) {
  forgetSource();
  source_ = filter_.load(bytes, formatId);
  sourceFormat_ = formatId;
}

// Gives the old source's memory back before a new one is made, and counts the new one.
void PageSession::forgetSource() {
  havePlaced_ = false;
  placed_ = picture::Placed();
  source_ = cli::Picture();
  sourceFormat_ = 0;
  ++sources_;
}

FileFacts PageSession::facts(const std::vector<uint8_t>& bytes, uint32_t formatId) const {
  return filter_.facts(bytes, formatId);
}

int32_t PageSession::colourNamed(const char* name) {
  const std::optional<picture::Rgb> colour = picture::parseColour(name);
  return colour ? int32_t(colour->r) << 16 | int32_t(colour->g) << 8 | colour->b : -1;
}

// The placed source for these settings: the kept one when they place it the same way.
const picture::Placed& PageSession::placedFor(const ConvertSettings& settings, const picture::Settings& steps) {
  const bool swapped = settings.invert && sourceFormat_ != 0;
  const PlacedKey key{
      sources_, settings.geometry, settings.boxWidth, settings.boxHeight, settings.crop, settings.background, swapped};
  if (havePlaced_ && key == placedKey_) return placed_;
  // A new size or placement of the same source over the same background keeps the survey.
  const bool sameSurvey = havePlaced_ && key.source == placedKey_.source && key.background == placedKey_.background &&
                          key.swapped == placedKey_.swapped;
  const picture::Survey survey = placed_.survey;
  havePlaced_ = false;
  placed_ = picture::Placed();  // the old one's memory is given back before the new one is made
  const picture::Survey* known = sameSurvey ? &survey : nullptr;
  if (swapped) {
    // A one-bit source is inverted as the command inverts it: its two colours swapped, exactly.
    cli::Picture picture = copyOf(source_);
    cli::swapColours(picture, inkOf(sourceFormat_), paperOf(sourceFormat_));
    placed_ = picture::place(cli::viewOf(picture), steps, known);
  } else {
    placed_ = picture::place(cli::viewOf(source_), steps, known);
  }
  placedKey_ = key;
  havePlaced_ = true;
  return placed_;
}

// The steps of `lorq convert` for a handset output, in its order: a one-bit source inverted by
// swapping its two colours, then the preparation of host/picture (placed, kept, finished), then
// the filter's save.
void PageSession::convert(const ConvertSettings& settings) {
  if (source_.pixelCount() == 0) throw Failure{BADA, "there is no picture to convert"};
  picture::Settings steps = pictureSettings(settings);
  const picture::Placed& placed = placedFor(settings, steps);
  if (settings.invert && sourceFormat_ != 0) steps.invert = false;
  const picture::Prepared prepared = picture::finish(placed, steps);
  output_ = filter_.save(prepared.image.rgba.data(), prepared.image.width, prepared.image.height, settings.formatId,
                         prepared.filterDithers);
  preview_ = filter_.load(output_, settings.formatId);
  drawing_ = prepared.drawing;
}

}  // namespace web
