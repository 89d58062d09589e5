#include "host/picture/pipeline.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "host/picture/background.h"
#include "host/picture/classify.h"
#include "host/picture/geometry.h"
#include "host/picture/luma.h"
#include "host/picture/resample.h"
#include "host/picture/survey.h"
#include "host/picture/tone.h"
#include "host/picture/two_colour.h"

namespace picture {
namespace {

// The tone step's clip: the darkest and the lightest 1 % of the pixels reach black and white.
constexpr double kToneClip = 0.01;

Image copyOf(ImageView source) {
  Image image(source.width, source.height);
  if (!image.rgba.empty()) std::memcpy(image.rgba.data(), source.rgba, image.rgba.size());
  return image;
}

void finishOver(Image& image, const std::optional<Rgb>& background) {
  if (background) composite(image, *background);
}

// The scaled picture on a canvas filled with the background (transparent without one).
Image onCanvas(const Image& scaled, const Placement& placement, Size canvas, const std::optional<Rgb>& background) {
  Image image(canvas.width, canvas.height);
  if (background) {
    for (size_t i = 0; i < image.pixelCount(); ++i) {
      uint8_t* p = image.rgba.data() + 4 * i;
      p[0] = background->r;
      p[1] = background->g;
      p[2] = background->b;
      p[3] = 255;
    }
  }
  for (uint32_t y = 0; y < scaled.height; ++y) {
    std::memcpy(image.pixel(uint32_t(placement.left), uint32_t(placement.top + y)), scaled.pixel(0, y),
                size_t(scaled.width) * 4);
  }
  return image;
}

// Step 2: the picture at its new size, over the background.
Image placed(const SourceView& source, const Settings& settings) {
  const Size size = source.full;
  Image image;
  switch (settings.geometry) {
    case Geometry::asIs: image = reducesBy(source.block) ? resampleSource(source, size) : copyOf(source.pixels); break;
    case Geometry::fit: image = resampleSource(source, fittedSize(size, settings.box)); break;
    case Geometry::canvas: {
      const Placement placement = canvasPlacement(size, settings.box, settings.crop);
      if (settings.crop) {
        image = resampleSourceWindow(source, placement.scaled, uint64_t(-placement.left), uint64_t(-placement.top),
                                     settings.box);
        break;
      }
      Image scaled = resampleSource(source, placement.scaled);
      finishOver(scaled, settings.background);
      return onCanvas(scaled, placement, settings.box, settings.background);
    }
  }
  finishOver(image, settings.background);
  return image;
}

Rgb surveyBackground(const Settings& settings) { return settings.background.value_or(Rgb{255, 255, 255}); }

// A survey known already (the host's, or the decoder's of the full rows) is taken as it is.
Placed placeSource(const SourceView& source, const std::optional<Survey>& survey, const Settings& settings) {
  Placed result;
  if (survey) {
    result.survey = *survey;
  } else if (settings.twoColours) {
    result.survey = surveyPicture(source.pixels, surveyBackground(settings));
  }
  result.image = placed(source, settings);
  return result;
}

void negate(Image& image) {
  uint8_t* p = image.rgba.data();
  for (size_t i = 0; i < image.pixelCount(); ++i, p += 4) {
    p[0] = uint8_t(255 - p[0]);
    p[1] = uint8_t(255 - p[1]);
    p[2] = uint8_t(255 - p[2]);
  }
}

GrayImage grayOf(const Image& image) {
  GrayImage gray(image.width, image.height);
  const uint8_t* p = image.rgba.data();
  for (size_t i = 0; i < image.pixelCount(); ++i, p += 4) gray.level[i] = lumaOf(p[0], p[1], p[2]);
  return gray;
}

void setFromGray(Image& image, const GrayImage& gray) {
  uint8_t* p = image.rgba.data();
  for (size_t i = 0; i < image.pixelCount(); ++i, p += 4) {
    p[0] = p[1] = p[2] = gray.level[i];
    p[3] = 255;
  }
}

Histogram histogramOf(const GrayImage& gray) {
  Histogram histogram{};
  for (uint8_t level : gray.level) ++histogram[level];
  return histogram;
}

// The most common level of [first, last], each counted with its neighbours within kModeReach, so
// encoder noise spread around a colour still peaks at that colour.
constexpr int kModeReach = 4;
int modeWithin(const Histogram& histogram, int first, int last) {
  uint64_t best = 0;
  int mode = (first + last) / 2;
  for (int v = first; v <= last; ++v) {
    uint64_t count = 0;
    for (int n = std::max(first, v - kModeReach); n <= std::min(last, v + kModeReach); ++n) count += histogram[n];
    if (count > best) {
      best = count;
      mode = v;
    }
  }
  return mode;
}

// The threshold of a drawing, chosen on the scaled picture: Otsu's split of its levels tells its
// ink from its paper, and the level halfway between the most common level of each is the
// threshold. The levels that softened, enlarged or noisy edges add between ink and paper cannot
// move it, and strokes that a strong reduction turned gray are still the ink class, so they stay.
uint8_t drawingLevel(const GrayImage& scaled) {
  const Histogram histogram = histogramOf(scaled);
  const OtsuSplit split = otsuSplit(histogram);
  if (!split.found) return 128;
  const int ink = modeWithin(histogram, 0, split.firstLight - 1);
  const int paper = modeWithin(histogram, split.firstLight, 255);
  return uint8_t((ink + paper + 1) / 2);
}

// What step 4 does with the gray picture.
enum class Reduction { threshold, filterDiffusion, atkinson, halfAtkinson, ordered };

struct Plan {
  Reduction reduction = Reduction::threshold;
  bool tone = false;
  bool fixedLevel = false;
  uint8_t level = 128;  // the threshold's, when fixedLevel
  bool drawing = false;
};

uint8_t levelOfPercent(uint32_t percent) {
  // Darker than P % of white: a level v is black when v < P / 100 * 255, i.e. 100 v < 255 P.
  // Levels are whole, so the first white level is the ceiling of 255 P / 100.
  return uint8_t(std::min<uint32_t>(255, (255 * percent + 99) / 100));
}

Plan planFor(const Settings& settings, const Survey& survey) {
  Plan plan;
  plan.tone = settings.normalize;
  if (settings.thresholdPercent) {
    plan.fixedLevel = true;
    const uint32_t percent = std::min<uint32_t>(*settings.thresholdPercent, 100);
    plan.level = levelOfPercent(percent);
    return plan;
  }
  switch (settings.method) {
    case Method::automatic: {
      plan.drawing = classify(survey).drawing;
      if (!plan.drawing) {
        plan.tone = true;
        plan.reduction = Reduction::halfAtkinson;
      }
      break;
    }
    case Method::floydSteinberg: plan.reduction = Reduction::filterDiffusion; break;
    case Method::atkinson: plan.reduction = Reduction::atkinson; break;
    case Method::ordered: plan.reduction = Reduction::ordered; break;
    case Method::none: break;
  }
  return plan;
}

}  // namespace

Placed place(ImageView source, const Settings& settings, const Survey* known) {
  return placeSource(wholeSource(source), known != nullptr ? std::optional<Survey>(*known) : std::nullopt, settings);
}

Placed place(ImageView reduced, const Shrunk& shrunk, const Settings& settings) {
  return placeSource({reduced, shrunk.full, shrunk.block}, shrunk.survey, settings);
}

namespace {

// Steps 3 and 4 on the placed picture's own pixels.
Prepared finishOn(Image image, const Survey& survey, const Settings& settings) {
  Prepared prepared;
  if (settings.invert) negate(image);
  if (!settings.twoColours) {
    prepared.image = std::move(image);
    return prepared;
  }
  // The levels as the picture now shows them.
  Histogram levels = survey.levels;
  if (settings.invert) std::reverse(levels.begin(), levels.end());

  const Plan plan = planFor(settings, survey);
  prepared.drawing = plan.drawing;
  const ToneMap tone = plan.tone ? stretchedTone(levels, kToneClip) : identityTone();
  GrayImage gray = grayOf(image);
  applyTone(gray, tone);
  switch (plan.reduction) {
    case Reduction::threshold: threshold(gray, plan.fixedLevel ? plan.level : drawingLevel(gray)); break;
    case Reduction::filterDiffusion: prepared.filterDithers = true; break;
    case Reduction::atkinson: ditherAtkinson(gray, kAtkinsonShare); break;
    case Reduction::halfAtkinson: ditherAtkinson(gray, kAtkinsonShare / 2); break;
    case Reduction::ordered: ditherOrdered(gray); break;
  }
  setFromGray(image, gray);
  prepared.image = std::move(image);
  return prepared;
}

}  // namespace

Prepared finish(const Placed& placedPicture, const Settings& settings) {
  return finishOn(placedPicture.image, placedPicture.survey, settings);
}

Prepared finish(Placed&& placedPicture, const Settings& settings) {
  return finishOn(std::move(placedPicture.image), placedPicture.survey, settings);
}

Prepared prepare(ImageView source, const Settings& settings) { return finish(place(source, settings), settings); }

Prepared prepare(ImageView reduced, const Shrunk& shrunk, const Settings& settings) {
  return finish(place(reduced, shrunk, settings), settings);
}

std::optional<Size> scaledSizeFor(Size full, const Settings& settings) {
  switch (settings.geometry) {
    case Geometry::asIs: break;
    case Geometry::fit: return fittedSize(full, settings.box);
    case Geometry::canvas: return canvasPlacement(full, settings.box, settings.crop).scaled;
  }
  return std::nullopt;
}

Size intakeBlock(Size full, const Settings& settings) {
  const std::optional<Size> scaled = scaledSizeFor(full, settings);
  return scaled ? boxBlock(full, *scaled) : Size{1, 1};
}

Intake::Intake(Size full, Size block, const Settings& settings) : full_(full), block_(block), reducer_(full, block) {
  if (settings.twoColours) survey_.emplace(full, surveyBackground(settings));
}

void Intake::add(const uint8_t* row) {
  if (survey_) survey_->add(row);
  reducer_.add(row);
}

Shrunk Intake::shrunk() const {
  Shrunk shrunk{full_, block_, std::nullopt};
  if (survey_) shrunk.survey = survey_->survey();
  return shrunk;
}

}  // namespace picture
