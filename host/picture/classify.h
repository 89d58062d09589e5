// The one decision about a picture, made on the source before scaling: a drawing (its flat parts
// at a few levels: a logo, a wordmark, text, a diagram, also anti-aliased, JPEG-saved or
// enlarged) or a photo (flat parts at many levels, or hardly any flat parts at all).
#pragma once

#include "host/picture/survey.h"

namespace picture {

struct Classification {
  bool drawing = false;
  double flatShare = 0;  // of the pixels looked at, the flat ones
  double coverage = 0;   // of the flat pixels, those within the few levels a drawing has
};

Classification classify(const Survey& survey);

}  // namespace picture
