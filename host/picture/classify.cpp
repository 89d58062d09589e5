#include "host/picture/classify.h"

#include <algorithm>

namespace picture {
namespace {

// A drawing's flat colours: at most kClusters clusters of gray levels, each reaching kClusterReach
// levels either side of its centre (the noise a JPEG encoder leaves on flat colour at quality 75
// stays within it), their centres at least kClusterSpacing + 1 apart, so one broad hump of
// levels (a photo's smooth surface) cannot pass for several clusters side by side.
constexpr int kClusters = 4;
constexpr int kClusterReach = 9;
constexpr int kClusterSpacing = 27;
// Of the flat pixels, the share the clusters must hold for a drawing.
constexpr double kDrawingCoverage = 0.94;

// The share of the histogram that the best clusters hold, taken greedily: each time the window
// of 2 * reach + 1 levels that holds the most of what is left; no later centre comes within
// `spacing` levels of it.
double clusteredShare(Histogram histogram, uint64_t total, int clusters, int reach, int spacing) {
  if (total == 0) return 0;
  uint64_t held = 0;
  for (int c = 0; c < clusters; ++c) {
    uint64_t bestCount = 0;
    int bestCentre = -1;
    for (int centre = 0; centre < 256; ++centre) {
      uint64_t count = 0;
      for (int v = std::max(0, centre - reach); v <= std::min(255, centre + reach); ++v) count += histogram[v];
      if (count > bestCount) {
        bestCount = count;
        bestCentre = centre;
      }
    }
    if (bestCentre < 0) break;
    held += bestCount;
    for (int v = std::max(0, bestCentre - spacing); v <= std::min(255, bestCentre + spacing); ++v) histogram[v] = 0;
  }
  return double(held) / double(total);
}

}  // namespace

Classification classify(const Survey& survey) {
  Classification c;
  if (survey.looked == 0) return c;
  c.flatShare = double(survey.flat) / double(survey.looked);
  c.coverage = clusteredShare(survey.flatLevels, survey.flat, kClusters, kClusterReach, kClusterSpacing);
  int levels = 0;
  for (uint64_t count : survey.levels) levels += count != 0;
  // A picture of one or two levels is a drawing however its pixels lie, even without flat parts
  // (a fine checkerboard, a dithered picture): a threshold keeps it exactly.
  c.drawing = levels <= 2 || c.coverage >= kDrawingCoverage;
  return c;
}

}  // namespace picture
