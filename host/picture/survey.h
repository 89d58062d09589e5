// What the preparation learns from the source picture before any scaling: how its gray levels
// are spread, over the whole picture and over its flat parts (where neighbouring pixels agree).
// A drawing's flat parts sit at a few levels, however noisy or softened its edges are; a photo's
// flat parts (skies, walls, skin) spread over many.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/picture/image.h"

namespace picture {

using Histogram = std::array<uint64_t, 256>;

struct Survey {
  Histogram levels{};      // the gray level of every pixel looked at
  Histogram flatLevels{};  // of those whose 3 x 3 neighbourhood spans at most kFlatSpan levels
  uint64_t looked = 0;     // pixels looked at
  uint64_t flat = 0;       // of them flat
};

// Two neighbouring pixels of a flat part differ by at most this many levels: more than the noise
// a JPEG encoder leaves on flat colour, less than an edge softened by anti-aliasing or a bilinear
// enlargement up to 8 times.
constexpr int kFlatSpan = 16;

// Looks at the picture as it shows over the background: every pixel of a picture of up to about
// a million, else a regular grid of about a million (each with its eight neighbours).
Survey surveyPicture(ImageView source, Rgb background);

// The same survey made on the rows as a decoder reads them, top to bottom, holding three rows'
// gray levels: surveyPicture is this over the picture's rows.
class SurveyRows {
 public:
  // Throws std::bad_alloc when memory runs out.
  SurveyRows(Size size, Rgb background);
  // The next row: size.width RGBA pixels.
  void add(const uint8_t* row);
  // Once every row was added.
  const Survey& survey() const { return survey_; }

 private:
  bool looksAtRow(uint32_t y) const;
  bool looksAlong(uint32_t y) const;
  void lookAlong(uint32_t y);

  Size size_;
  Rgb background_;
  uint32_t step_ = 1;
  uint32_t first_ = 0;
  uint32_t next_ = 0;                // the next row to come
  std::vector<uint8_t> levels_[3];   // of rows y - 1, y and y + 1 at y % 3
  std::vector<uint8_t> low_, high_;  // the least and the most of the three rows, column by column
  Survey survey_;
};

// The split of the histogram into the two classes of least spread (Otsu's method).
struct OtsuSplit {
  bool found = false;  // false for a histogram of one level or none
  int firstLight = 128;
  double darkMean = 0, lightMean = 0;
};
OtsuSplit otsuSplit(const Histogram& histogram);

// The threshold between Otsu's two classes, halfway between their means: a level at or above it
// is light. 128 for a histogram of one level or none.
uint8_t otsuLevel(const Histogram& histogram);

}  // namespace picture
