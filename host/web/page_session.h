// What the page keeps between two redraws: the source picture (decoded once, by the browser or by
// the filter), the source placed at its new size, the last conversion's file and its preview. A
// redraw converts the kept source again with new settings, so moving a control costs no
// decoding, and one that keeps the size, the placement and the background (dithering, threshold,
// contrast, inversion) no scaling either: on a phone photo that is what takes the time.
#pragma once

#include <cstdint>
#include <vector>

#include "host/cli/picture.h"
#include "host/picture/pipeline.h"
#include "host/web/linked_filter.h"

namespace web {

enum class Geometry : int32_t { asIs = 0, fit = 1, canvas = 2 };
enum class Method : int32_t { automatic = 0, floydSteinberg = 1, atkinson = 2, ordered = 3, none = 4 };

// One conversion's settings: the lorq command's options of the same names.
struct ConvertSettings {
  uint32_t formatId = 0;  // OTA or WBM
  Geometry geometry = Geometry::asIs;
  uint32_t boxWidth = 0, boxHeight = 0;  // fit or canvas
  bool crop = false;
  uint32_t background = 0xFFFFFF;  // 0xRRGGBB
  Method method = Method::automatic;
  int32_t thresholdPercent = -1;  // 0 to 100, or -1 for none
  bool normalize = false;
  bool invert = false;
};

class PageSession {
 public:
  // A new source of width x height RGBA pixels for the page to fill; answers their first byte.
  uint8_t* newPictureSource(uint32_t width, uint32_t height);
  // The source from an OTB or WBMP file, read by the filter.
  void loadFileSource(const std::vector<uint8_t>& bytes, uint32_t formatId);
  FileFacts facts(const std::vector<uint8_t>& bytes, uint32_t formatId) const;
  uint32_t formatNamed(const char* name) const { return filter_.formatNamed(name); }

  // The colour a --background value names, as 0xRRGGBB, or -1 for a name the command refuses.
  static int32_t colourNamed(const char* name);

  // Converts the source; the file and its preview (the file as the filter reads it back) are kept
  // until the next conversion.
  void convert(const ConvertSettings& settings);
  const std::vector<uint8_t>& output() const { return output_; }
  const cli::Picture& preview() const { return preview_; }
  // Whether --dither auto took the last source for a drawing (false when it did not decide).
  bool drawing() const { return drawing_; }
  const cli::Picture& source() const { return source_; }

 private:
  // What the placed source depends on.
  struct PlacedKey {
    uint64_t source = 0;  // which source: a new one is counted up
    Geometry geometry = Geometry::asIs;
    uint32_t boxWidth = 0, boxHeight = 0;
    bool crop = false;
    uint32_t background = 0;
    bool swapped = false;  // a one-bit source with its two colours swapped
    bool operator==(const PlacedKey& o) const {
      return source == o.source && geometry == o.geometry && boxWidth == o.boxWidth && boxHeight == o.boxHeight &&
             crop == o.crop && background == o.background && swapped == o.swapped;
    }
  };
  const picture::Placed& placedFor(const ConvertSettings& settings, const picture::Settings& steps);
  void forgetSource();

  LinkedFilter filter_;
  cli::Picture source_;
  uint32_t sourceFormat_ = 0;  // the one-bit format the source was read from, or 0 for a picture
  uint64_t sources_ = 0;       // sources taken so far
  bool havePlaced_ = false;
  PlacedKey placedKey_;
  picture::Placed placed_;
  std::vector<uint8_t> output_;
  cli::Picture preview_;
  bool drawing_ = false;
};

}  // namespace web
