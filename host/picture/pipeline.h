// The preparation of a picture for a handset: RGBA in, the picture the filter should save out.
//
//   1. The source is surveyed as it shows over the background (survey.h) and, for --dither
//      auto, classified as a drawing or a photo (classify.h), before any scaling.
//   2. It is scaled (resample.h) as the geometry says: as it is, fitted within a box, or placed
//      on a canvas of exactly the box's size (geometry.h); then put over the background.
//   3. --invert makes the negative.
//   4. For a handset output it becomes gray (luma.h) and is brought to two colours:
//      - --threshold P: levels darker than P % of white are black; nothing else.
//      - auto, drawing: a threshold halfway between its ink and its paper, told apart by Otsu's
//        split of the scaled picture's levels (see drawingLevel), so its two colours come back
//        exactly and strokes a strong reduction turned gray stay ink.
//      - auto, photo: the tone step (tone.h), then Atkinson's diffusion at half strength
//        (two_colour.h): its shapes, with mid-tones as scattered dots.
//      - fs: the filter's own Floyd-Steinberg diffusion, on the gray picture, when it saves.
//      - atkinson, ordered: those diffusions (two_colour.h); none: the drawing's threshold.
//      --normalize adds the tone step to any of these (auto photos have it already).
#pragma once

#include <cstdint>
#include <optional>

#include "host/picture/box_reduction.h"
#include "host/picture/image.h"
#include "host/picture/survey.h"

namespace picture {

enum class Geometry { asIs, fit, canvas };
enum class Method { automatic, floydSteinberg, atkinson, ordered, none };

struct Settings {
  Geometry geometry = Geometry::asIs;
  Size box;           // fit: the box to fit within; canvas: the canvas size
  bool crop = false;  // canvas: cover it and cut the overflow instead of fitting inside
  // What transparent parts and the canvas show; without one (a picture output only) the
  // transparency is kept and a canvas is transparent.
  std::optional<Rgb> background = Rgb{255, 255, 255};
  bool twoColours = true;  // false: stop after step 3 (an output that keeps colour)
  Method method = Method::automatic;
  std::optional<uint32_t> thresholdPercent;  // 0 to 100: a fixed threshold instead of method
  bool normalize = false;
  bool invert = false;
};

// What the filter is handed. With twoColours every pixel is opaque black or white and the filter
// saves it undithered, exactly; with filterDithers it is an opaque gray picture for the filter's
// error diffusion. Without twoColours it is the scaled picture in colour.
struct Prepared {
  Image image;
  bool filterDithers = false;
  bool drawing = false;  // auto's decision (false when no decision was made)
};

// Throws std::bad_alloc when memory runs out, std::length_error for a picture too large to scale.
Prepared prepare(ImageView source, const Settings& settings);

// The same in two parts, for a host that converts one source again and again while only some
// settings change (the browser page, as its controls move): place() does steps 1 and 2, the
// costly ones on a large source, which depend only on the geometry, the box, crop, the
// background and twoColours; finish() does the rest. prepare(source, settings) is
// finish(place(source, settings), settings). The survey depends only on the source and the
// background: a host that has it for both already may hand it in as known.
struct Placed {
  Image image;    // the picture at its new size, over the background
  Survey survey;  // of the source over the background (for two colours only)
};
Placed place(ImageView source, const Settings& settings, const Survey* known = nullptr);
Prepared finish(const Placed& placed, const Settings& settings);
Prepared finish(Placed&& placed, const Settings& settings);  // the same, in the placed picture's pixels

// A source reduced on its way in, while it was decoded, so that a large picture is never held
// whole: its pixels stand for a picture of `full` pixels, each averaging a block of them
// (box_reduction.h). `survey` is that of the full picture when the decoder saw its rows (an
// Intake surveys them), else the reduced pixels are surveyed.
struct Shrunk {
  Size full;
  Size block{1, 1};
  std::optional<Survey> survey;
};
Placed place(ImageView reduced, const Shrunk& shrunk, const Settings& settings);
Prepared prepare(ImageView reduced, const Shrunk& shrunk, const Settings& settings);

// The size step 2 scales a picture of `full` pixels to (for a cropped canvas, before the cut);
// nothing when it keeps the picture's size.
std::optional<Size> scaledSizeFor(Size full, const Settings& settings);

// The blocks by which a picture of `full` pixels may be reduced before it is placed: those of
// box_reduction.h for the scaled size, 1 x 1 when it is not scaled down that far.
Size intakeBlock(Size full, const Settings& settings);

// Steps 1 and 2's first part on the rows of a picture as a decoder reads them: the survey of the
// full rows and their reduction, so that only a few rows and the reduced picture are held.
class Intake {
 public:
  // block: from intakeBlock. Throws std::bad_alloc when memory runs out.
  Intake(Size full, Size block, const Settings& settings);
  // The next row of the full picture: full.width RGBA pixels.
  void add(const uint8_t* row);
  // Once every row was added: the reduced picture, and what it stands for.
  Image takeReduced() { return reducer_.take(); }
  Shrunk shrunk() const;

 private:
  Size full_;
  Size block_;
  RowReducer reducer_;
  std::optional<SurveyRows> survey_;
};

}  // namespace picture
