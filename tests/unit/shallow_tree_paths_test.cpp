// The quantizer's fast paths for shallow trees -- classification by per-cell tallies, the plain
// mapping by a cell table, the dithered scan with its entry worked out from the bytes' sum --
// against the straightforward way: classification and reduction pixel by pixel
// (pixelByPixelForTesting) and the mappings as written before the fast paths, here in the test.
// Every tree, count, error, report, stop, palette entry and index byte must come out the same, in
// each form of the fast paths the processor runs (scalar, and SSE2 where it has it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imaging/luma.h"
#include "imaging/quantizer/diffusion_rounding.h"
#include "imaging/quantizer/shallow_tally.h"
#include "imaging/quantizer/tree_quantizer.h"
#include "quantizer_test_image.h"
#include "vector_forms.h"

namespace {

using quantizer_test::pixelsBelow;
using quantizer_test::QuantizerImage;
using quantizer_test::Rgba;

// ---- Reports

struct Reports {
  std::vector<uint32_t> percents;
  std::vector<uint64_t> pixelsSeen;  // pixels in the tree at each report
  const ColorNode* const* root = nullptr;
  int stopAt = -1;
};

uint8_t record(void* context, uint32_t phaseEnd, uint32_t percent) {
  Reports& r = *static_cast<Reports*>(context);
  r.pixelsSeen.push_back(*r.root != nullptr ? pixelsBelow(*r.root) : 0);
  r.percents.push_back(phaseEnd * 1000 + percent);
  return int(r.percents.size()) - 1 == r.stopAt ? 0 : 1;
}

// ---- Trees compared node by node: every field and every child pointer, pruned ones included.

void expectSameTree(const ColorNode* a, const ColorNode* b, const std::string& path) {
  ASSERT_EQ(a == nullptr, b == nullptr) << path;
  if (a == nullptr) return;
  EXPECT_EQ(a->id, b->id) << path;
  EXPECT_EQ(a->level, b->level) << path;
  EXPECT_EQ(a->census, b->census) << path;
  EXPECT_EQ(a->midRed, b->midRed) << path;
  EXPECT_EQ(a->midGreen, b->midGreen) << path;
  EXPECT_EQ(a->midBlue, b->midBlue) << path;
  EXPECT_EQ(a->quantizeError, b->quantizeError) << path;
  EXPECT_EQ(a->pixelCount, b->pixelCount) << path;
  EXPECT_EQ(a->totalRed, b->totalRed) << path;
  EXPECT_EQ(a->totalGreen, b->totalGreen) << path;
  EXPECT_EQ(a->totalBlue, b->totalBlue) << path;
  for (int i = 0; i < 8; ++i) expectSameTree(a->child[i], b->child[i], path + "/" + std::to_string(i));
}

template <int B>
void expectSameState(const TreeQuantizer<B>& fast, const TreeQuantizer<B>& plain) {
  EXPECT_EQ(fast.nodeCount, plain.nodeCount);
  EXPECT_EQ(fast.colors, plain.colors);
  EXPECT_EQ(fast.depth, plain.depth);
  EXPECT_EQ(fast.freeNodes, plain.freeNodes);
  expectSameTree(fast.root, plain.root, "root");
}

// ---- The mappings as written before the fast paths

template <int B>
void referenceMapPlain(TreeQuantizer<B>& q) {
  const uint8_t* source = q.pixels;
  uint8_t* index = q.indexBuffer;
  for (uint32_t y = 0; y < q.height; ++y) {
    for (uint32_t x = 0; x < q.width; ++x, source += B) {
      const ColorNode* node = q.descend(source[0], source[1], source[2]);
      *index++ = node->pixelCount != 0 ? uint8_t(node->colorNumber())
                                       : uint8_t(q.searchColor(source[0], source[1], source[2]));
    }
    source += q.sourcePadding;
    index += q.indexPadding;
  }
}

template <int B>
void referenceMapSearched(TreeQuantizer<B>& q) {
  const uint8_t* source = q.pixels;
  uint8_t* index = q.indexBuffer;
  for (uint32_t y = 0; y < q.height; ++y) {
    for (uint32_t x = 0; x < q.width; ++x, source += B)
      *index++ = uint8_t(q.searchColor(source[0], source[1], source[2]));
    source += q.sourcePadding;
    index += q.indexPadding;
  }
}

struct ErrorCell {
  int32_t error[3];
};

// The serpentine scan with a cache of -1 for empty cells, the clamp table, and every error
// cell added to as it goes.
template <int B>
void referenceMapDithered(TreeQuantizer<B>& q) {
  const size_t rowCells = size_t(q.width) + 2;
  std::vector<int32_t> cache(64 * 64 * 64, -1);
  std::vector<ErrorCell> rows(2 * rowCells, ErrorCell{});
  ErrorCell* const rowA = rows.data();
  ErrorCell* const rowB = rowA + rowCells;
  uint8_t clampTable[768];
  for (int v = 0; v < 768; ++v) clampTable[v] = uint8_t(v < 256 ? 0 : v > 511 ? 255 : v - 256);
  const uint8_t* const clamp = clampTable + 256;
  for (uint32_t y = 0; y < q.height; ++y) {
    const uint8_t* const source = q.pixels + size_t(y) * q.sourceStride;
    uint8_t* const index = q.indexBuffer + size_t(y) * q.indexStride;
    const bool even = (y & 1) == 0;
    const ptrdiff_t dir = even ? -1 : 1;
    ErrorCell* const cur = even ? rowB : rowA;
    ErrorCell* const next = even ? rowA : rowB;
    next[0] = ErrorCell{};
    next[rowCells - 1] = ErrorCell{};
    size_t x = even ? size_t(q.width) - 1 : 0;
    for (uint32_t n = 0; n < q.width; ++n, x += size_t(dir)) {
      const uint8_t* const pixel = source + x * B;
      ErrorCell* const here = cur + x + 1;
      ErrorCell* const below = next + x + 1;
      int c[3];
      for (int k = 0; k < 3; ++k) c[k] = clamp[pixel[k] + sixteenthsToUnits(here->error[k])];
      int32_t& cell = cache[size_t((c[0] >> 2) * 4096 + (c[1] >> 2) * 64 + (c[2] >> 2))];
      if (cell < 0) cell = int32_t(q.searchColor(uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])));
      index[x] = uint8_t(cell);
      const uint8_t* const entry = q.colormap[cell];
      for (int k = 0; k < 3; ++k) {
        const int32_t err = c[k] - entry[k];
        here->error[k] = 0;
        if (n + 1 < q.width) here[dir].error[k] += 7 * err;
        below[-dir].error[k] += 3 * err;
        below->error[k] += 5 * err;
        below[dir].error[k] += err;
      }
    }
  }
}

void setGray(uint8_t* entry, uint8_t value) {
  entry[0] = entry[1] = entry[2] = value;
  entry[3] = 255;
}

// assign as written before the fast paths: palette, two-colour gray rule, mapping.
template <int B>
void referenceAssign(TreeQuantizer<B>& q, uint32_t maxColors, uint8_t dither, uint8_t gray) {
  q.colors = 0;
  q.defineColormap(q.root);
  const bool grayRule = maxColors == 2 && gray != 0;
  bool darkFirst = false;
  if (grayRule) {
    darkFirst = q.colors >= 2 ? luma(q.colormap[0]) < luma(q.colormap[1]) : q.colors == 1 && luma(q.colormap[0]) < 128;
    setGray(q.colormap[darkFirst ? 0 : 1], 0);
    setGray(q.colormap[darkFirst ? 1 : 0], 255);
  }
  q.colorCount = q.colors;
  if (q.colors == 0) {
    for (uint32_t y = 0; y < q.height; ++y) std::memset(q.indexBuffer + size_t(y) * q.indexStride, 0, q.width);
  } else if (dither) {
    referenceMapDithered(q);
  } else if (grayRule) {
    referenceMapPlain(q);
  } else {
    referenceMapSearched(q);
  }
  if (grayRule) {
    setGray(q.colormap[0], 255);
    setGray(q.colormap[1], 0);
    if (darkFirst)
      for (uint32_t i = 0; i < q.indexBufferSize; ++i) q.indexBuffer[i] = q.indexBuffer[i] == 0 ? 1 : 0;
  }
}

// ---- Pictures

enum class Colours { Random, EdgeValues, Grays, FewClusters };

std::vector<Rgba> picture(Colours kind, uint32_t count, uint32_t seed, bool someTransparent) {
  static const uint8_t kEdges[] = {0, 1, 31, 32, 33, 63, 64, 65, 96, 127, 128, 129, 160, 191, 192, 193, 224, 254, 255};
  std::mt19937 random(seed);
  std::vector<Rgba> pixels(count);
  const Rgba clusters[3] = {{20, 30, 200, 255}, {240, 230, 10, 255}, {128, 128, 128, 255}};
  for (Rgba& p : pixels) {
    switch (kind) {
      case Colours::Random: p = {uint8_t(random()), uint8_t(random()), uint8_t(random()), 255}; break;
      case Colours::EdgeValues: p = {kEdges[random() % 19], kEdges[random() % 19], kEdges[random() % 19], 255}; break;
      case Colours::Grays: {
        const uint8_t g = uint8_t(random());
        p = {g, g, g, 255};
        break;
      }
      case Colours::FewClusters: {
        const Rgba& c = clusters[random() % 3];
        const auto near = [&](uint8_t v) {
          return uint8_t(std::min(255, std::max(0, int(v) + int(random() % 17) - 8)));
        };
        p = {near(c.red), near(c.green), near(c.blue), 255};
        break;
      }
    }
    if (someTransparent && random() % 5 == 0) p.alpha = 0;
  }
  return pixels;
}

struct Case {
  uint32_t width, height, sourcePadding, indexPadding;
  Colours colours;
  uint32_t maxColors, treeDepth;
  uint8_t dither, gray;
  bool skipTransparent;
  uint32_t progressSteps;  // 0: no reports
  int stopAt;              // the report answered with 0, or -1
};

std::string describe(const Case& c, int bytes) {
  return std::to_string(bytes) + "-byte " + std::to_string(c.width) + "x" + std::to_string(c.height) + " colours " +
         std::to_string(int(c.colours)) + " max " + std::to_string(c.maxColors) + " depth " +
         std::to_string(c.treeDepth) + " dither " + std::to_string(c.dither) + " gray " + std::to_string(c.gray) +
         (c.skipTransparent ? " opaque only" : "") + " steps " + std::to_string(c.progressSteps) + " stop " +
         std::to_string(c.stopAt);
}

template <int B>
void compareRunsIn(VectorForm form, const Case& c, uint32_t seed) {
  SCOPED_TRACE(describe(c, B) + " seed " + std::to_string(seed) + ", " + vector_forms::name(form));
  const std::vector<Rgba> pixels = picture(c.colours, c.width * c.height, seed, c.skipTransparent);
  auto fast = std::make_unique<QuantizerImage<B>>(c.width, c.height, pixels, c.sourcePadding, c.indexPadding);
  auto plain = std::make_unique<QuantizerImage<B>>(c.width, c.height, pixels, c.sourcePadding, c.indexPadding);
  plain->quantizer.pixelByPixelForTesting = true;
  Reports fastReports, plainReports;
  fastReports.root = &fast->quantizer.root;
  plainReports.root = &plain->quantizer.root;
  fastReports.stopAt = plainReports.stopAt = c.stopAt;
  TreeQuantizer<B>* both[2] = {&fast->quantizer, &plain->quantizer};
  Reports* reports[2] = {&fastReports, &plainReports};
  bool classified[2] = {false, false};
  for (int i = 0; i < 2; ++i) {
    TreeQuantizer<B>& q = *both[i];
    q.skipTransparent = c.skipTransparent ? 1 : 0;
    q.dither = c.dither;  // the settings assign gets, set beforehand as the colour reduction does
    q.grayscale = c.gray;
    if (c.progressSteps != 0) {
      q.progressHook = &record;
      q.progressContext = reports[i];
      q.progressSteps = c.progressSteps;
    }
    ASSERT_TRUE(q.initialize(c.maxColors, c.treeDepth));
    if constexpr (B == 4) {
      classified[i] = c.skipTransparent ? q.classifyOpaque(form) : q.classify(form);
    } else {
      classified[i] = q.classify(form);
    }
  }
  EXPECT_EQ(classified[0], classified[1]);
  EXPECT_EQ(fastReports.percents, plainReports.percents);
  EXPECT_EQ(fastReports.pixelsSeen, plainReports.pixelsSeen);
  expectSameState(fast->quantizer, plain->quantizer);
  if (!classified[0] || !classified[1]) return;

  const bool reduced = fast->quantizer.reduce(c.maxColors);
  EXPECT_EQ(reduced, plain->quantizer.reduce(c.maxColors));
  EXPECT_EQ(fastReports.percents, plainReports.percents);
  expectSameState(fast->quantizer, plain->quantizer);
  if (!reduced) return;

  fast->quantizer.assign(c.maxColors, c.dither, c.gray, form);
  referenceAssign(plain->quantizer, c.maxColors, c.dither, c.gray);
  EXPECT_EQ(fast->quantizer.colorCount, plain->quantizer.colorCount);
  EXPECT_EQ(0, std::memcmp(fast->palette, plain->palette, sizeof fast->palette));
  EXPECT_EQ(fast->indices, plain->indices);
}

template <int B>
void compareRuns(const Case& c, uint32_t seed) {
  for (VectorForm form : vector_forms::runHere()) compareRunsIn<B>(form, c, seed);
}

std::vector<Case> cases() {
  std::vector<Case> all;
  const Colours kinds[] = {Colours::Random, Colours::EdgeValues, Colours::Grays, Colours::FewClusters};
  for (Colours kind : kinds) {
    for (uint32_t maxColors : {2u, 3u, 16u}) {
      for (uint8_t dither : {0, 1}) {
        for (uint8_t gray : {0, 1}) {
          all.push_back({37, 23, 2, 3, kind, maxColors, 0, dither, gray, false, 0, -1});
          all.push_back({29, 11, 0, 1, kind, maxColors, 3, dither, gray, true, 0, -1});
        }
      }
    }
    // A picture large enough for reports (steps as the colour reduction works them out), run to
    // the end and stopped at the first, a middle and the last classification report.
    for (int stopAt : {-1, 0, 3, 8}) all.push_back({331, 307, 1, 2, kind, 2, 0, 1, 1, false, 9, stopAt});
    all.push_back({301, 311, 0, 0, kind, 2, 2, 0, 1, true, 9, -1});
    // Widths around the tally's blocks of sixteen pixels, the tail of each row left pixel by pixel,
    // with the cells recorded (undithered gray) and not, with transparent pixels skipped.
    for (uint32_t width : {15u, 16u, 17u, 31u, 33u, 47u}) {
      all.push_back({width, 13, 1, 1, kind, 2, 0, 0, 1, width % 2 == 1, 0, -1});
      all.push_back({width, 13, 2, 0, kind, 8, 3, 0, 0, width % 2 == 0, 0, -1});
    }
    // Strips, a single pixel and a deep tree, where the fast paths step aside.
    all.push_back({1000, 1, 0, 0, kind, 2, 0, 1, 1, false, 3, -1});
    all.push_back({1, 700, 3, 0, kind, 2, 0, 1, 1, false, 3, -1});
    all.push_back({1, 1, 0, 0, kind, 2, 0, 1, 1, false, 0, -1});
    all.push_back({41, 19, 0, 0, kind, 2, 8, 1, 1, false, 0, -1});
  }
  return all;
}

TEST(ShallowTreePaths, ThreeBytePixelsComeOutAsPixelByPixel) {
  uint32_t seed = 1;
  for (const Case& c : cases()) {
    Case rgb = c;
    rgb.skipTransparent = false;  // 24-bit rows have no alpha byte
    compareRuns<3>(rgb, seed++);
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(ShallowTreePaths, FourBytePixelsComeOutAsPixelByPixel) {
  uint32_t seed = 1000;
  for (const Case& c : cases()) {
    Case rgba = c;
    rgba.sourcePadding = 0;  // one run of 4-byte pixels
    compareRuns<4>(rgba, seed++);
    if (::testing::Test::HasFailure()) return;
  }
}

// The tally of blocks in vectors (the SSE2 form, and the AVX2 form's blocks of 32 before those)
// against the tally pixel by pixel (the scalar form): the same sums in every cell and the same
// recorded cells (or none recorded), for every depth, both pixel sizes and counts around the
// block sizes, on pictures whose blocks hold one cell, two cells or many, and transparent pixels.
TEST(ShallowTreePaths, BlocksAreTalliedAsPixelByPixel) {
  if (!processorRuns(VectorForm::sse2)) GTEST_SKIP() << "the processor has no SSE2, the form of the blocks";
  std::mt19937 random(77);
  for (VectorForm form : vector_forms::runHere()) {
    if (form == VectorForm::scalar) continue;
    SCOPED_TRACE(vector_forms::name(form));
    for (uint32_t depth = 1; depth <= kShallowDepth; ++depth) {
      for (uint32_t count : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 48u, 64u, 65u, 250u}) {
        for (int kind = 0; kind < 4; ++kind) {
          std::vector<uint8_t> bytes(size_t(count + 1) * 4);
          // two colours of any cells, one or the other at each pixel (kind 3)
          const uint8_t two[2][3] = {{uint8_t(random()), uint8_t(random()), uint8_t(random())},
                                     {uint8_t(random()), uint8_t(random()), uint8_t(random())}};
          for (size_t i = 0; i < bytes.size(); ++i) {
            // runs of one colour (kind 0), colours on either side of one split point (1), any (2)
            const uint8_t any = uint8_t(random());
            if (kind == 3) {
              bytes[i] = i % 4 == 3 ? 255 : two[i / 4 % 7 % 2][i % 4];
            } else {
              bytes[i] = kind == 0 ? uint8_t(i / 64 * 37) : kind == 1 ? uint8_t(127 + random() % 3) : any;
            }
            if (i % 4 == 3 && random() % 4 == 0) bytes[i] = 0;
          }
          SCOPED_TRACE("depth " + std::to_string(depth) + " count " + std::to_string(count) + " kind " +
                       std::to_string(kind));
          const auto compareOnce = [&](auto addBoth, bool record) {
            ShallowTally blocks(depth), each(depth);
            std::vector<uint8_t> blockCells(count + 1, 0xEE), eachCells(count + 1, 0xEE);
            addBoth(blocks, each, record ? blockCells.data() : nullptr, record ? eachCells.data() : nullptr);
            EXPECT_EQ(blocks.pixels(), each.pixels());
            EXPECT_EQ(blockCells, eachCells);
            for (uint32_t cell = 0; cell < blocks.cellCount(); ++cell) {
              const ShallowTally::Cell a = blocks.cell(cell), b = each.cell(cell);
              EXPECT_EQ(a.count, b.count) << cell;
              EXPECT_EQ(a.red, b.red) << cell;
              EXPECT_EQ(a.green, b.green) << cell;
              EXPECT_EQ(a.blue, b.blue) << cell;
            }
          };
          // with the cells recorded where they fit a byte, and without
          const auto compare = [&](auto addBoth) {
            compareOnce(addBoth, false);
            if (depth <= ShallowTally::kMostDepthRecorded) compareOnce(addBoth, true);
          };
          const uint8_t* p = bytes.data();
          compare([&](ShallowTally& a, ShallowTally& b, uint8_t* ca, uint8_t* cb) {
            a.add<4, false>(p, count, ca, form);
            b.add<4, false>(p, count, cb, VectorForm::scalar);
          });
          compare([&](ShallowTally& a, ShallowTally& b, uint8_t* ca, uint8_t* cb) {
            a.add<4, true>(p, count, ca, form);
            b.add<4, true>(p, count, cb, VectorForm::scalar);
          });
          compare([&](ShallowTally& a, ShallowTally& b, uint8_t* ca, uint8_t* cb) {
            a.add<3, false>(p, count, ca, form);
            b.add<3, false>(p, count, cb, VectorForm::scalar);
          });
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

// The dithered assignment of two entries (gray by the rule, or the two levels the tree finds) in
// one form, against the straightforward scan of the same pixels: the same index bytes and palette.
template <int B>
void expectTwoEntryScanAsStraightforward(VectorForm form, uint32_t width, uint32_t height,
                                         const std::vector<Rgba>& pixels, uint8_t gray, uint32_t sourcePadding = 0,
                                         uint32_t indexPadding = 0) {
  SCOPED_TRACE(vector_forms::name(form));
  auto fast = std::make_unique<QuantizerImage<B>>(width, height, pixels, sourcePadding, indexPadding);
  auto plain = std::make_unique<QuantizerImage<B>>(width, height, pixels, sourcePadding, indexPadding);
  plain->quantizer.pixelByPixelForTesting = true;
  ASSERT_TRUE(fast->quantizer.initialize(2, 0) && fast->quantizer.classify(form) && fast->quantizer.reduce(2));
  ASSERT_TRUE(plain->quantizer.initialize(2, 0) && plain->quantizer.classify() && plain->quantizer.reduce(2));
  fast->quantizer.assign(2, 1, gray, form);
  referenceAssign(plain->quantizer, 2, 1, gray);
  EXPECT_EQ(fast->indices, plain->indices);
  EXPECT_EQ(0, std::memcmp(fast->palette, plain->palette, sizeof fast->palette));
}

// The same in every form the processor runs, in 4-byte pixels and in padded 3-byte ones.
void expectTwoEntryScansAsStraightforward(uint32_t width, uint32_t height, const std::vector<Rgba>& pixels,
                                          uint8_t gray) {
  for (VectorForm form : vector_forms::runHere()) {
    expectTwoEntryScanAsStraightforward<4>(form, width, height, pixels, gray);
    expectTwoEntryScanAsStraightforward<3>(form, width, height, pixels, gray, 1, 2);
  }
}

// Pictures whose dithered colours keep falling into the cells that the brightness edge crosses,
// where the first colour of a cell decides for the rest, in both orders of the two entries.
TEST(ShallowTreePaths, DitheringAroundTheBrightnessEdgeComesOutAsTheCacheDecides) {
  uint32_t seed = 5000;
  for (uint8_t base : {120, 127, 128, 129, 135}) {
    for (bool lightFirst : {false, true}) {
      std::mt19937 random(seed);
      std::vector<Rgba> pixels(97 * 53);
      for (Rgba& p : pixels) {
        const auto jitter = [&] { return uint8_t(base + int(random() % 9) - 4); };
        p = {jitter(), jitter(), jitter(), 255};
      }
      // A few dark or light pixels first in scan order decide which entry comes first.
      for (int i = 0; i < 40; ++i) pixels[size_t(i)] = lightFirst ? Rgba{250, 250, 250, 255} : Rgba{5, 5, 5, 255};
      SCOPED_TRACE("base " + std::to_string(base) + (lightFirst ? " light first" : " dark first"));
      for (VectorForm form : vector_forms::runHere()) expectTwoEntryScanAsStraightforward<4>(form, 97, 53, pixels, 1);
      ++seed;
    }
  }
}

// The dithered scans go along each row in pieces, the two-entry scan with the shares of the row
// above gathered beforehand and no row kept for a single row: widths of one and two pixels, odd
// ones, around the piece length (1024), one to three rows, two entries (gray by the rule, or as
// they come) and more, bytes at the ends of the range so that errors saturate.
TEST(ShallowTreePaths, DitheredScansInPiecesComeOutAsTheStraightforwardScan) {
  uint32_t seed = 9000;
  for (uint32_t width : {1u, 2u, 3u, 1023u, 1024u, 1025u, 2049u}) {
    for (uint32_t height : {1u, 2u, 3u}) {
      for (Colours kind : {Colours::Random, Colours::EdgeValues, Colours::Grays}) {
        for (uint32_t maxColors : {2u, 3u}) {
          for (uint8_t gray : {0, 1}) {
            const Case c{width, height, 1, 1, kind, maxColors, 0, 1, gray, false, 0, -1};
            compareRuns<3>(c, seed++);
            Case rgba = c;
            rgba.sourcePadding = 0;
            compareRuns<4>(rgba, seed++);
            if (::testing::Test::HasFailure()) return;
          }
        }
      }
    }
  }
}

// The scan of two gray entries by the brightness rule (in vectors in the SSE2 form):
// gray levels of any two values, 0 and 255 among them, in either order (the second entry the
// lighter or the darker), colours of three different bytes, errors up to 255 so that the
// adjusted bytes keep clamping, all at the first and last pixels of the pieces, for one and
// three rows.
TEST(ShallowTreePaths, BrightnessRuleScansComeOutAsTheStraightforwardScan) {
  struct Pictures {
    const char* name;
    uint8_t gray;
    std::function<Rgba(std::mt19937&)> pixel;
  };
  const auto level = [](std::mt19937& random, int lowest, int highest) {
    return quantizer_test::gray(uint8_t(lowest + int(random() % uint32_t(highest - lowest + 1))));
  };
  const auto corner = [](std::mt19937& random) {  // a corner of the colour cube
    const uint32_t bits = random() % 8;
    return Rgba{uint8_t(bits & 1 ? 255 : 0), uint8_t(bits & 2 ? 255 : 0), uint8_t(bits & 4 ? 255 : 0), 255};
  };
  // Pairs of colours around a gray level, the second of a pair as far below it as the first is
  // above, so that the entries come out gray while a pixel's three bytes differ widely.
  Rgba mirrored{};
  bool pairDone = true;
  const auto aroundGrays = [&](std::mt19937& random) {
    pairDone = !pairDone;
    if (pairDone) return mirrored;
    const int g = random() % 2 ? 60 : 190;
    const int offsets[3] = {int(random() % 121) - 60, int(random() % 121) - 60, int(random() % 121) - 60};
    mirrored = {uint8_t(g - offsets[0]), uint8_t(g - offsets[1]), uint8_t(g - offsets[2]), 255};
    return Rgba{uint8_t(g + offsets[0]), uint8_t(g + offsets[1]), uint8_t(g + offsets[2]), 255};
  };
  // Colours whose bytes sum to the edge of the levels 40 and 186 (340) outside the cells it
  // crosses, among pixels at the entry levels or one below that leave them no error to add: the
  // rule alone decides. Pixels of 39 after each make up for it in the average of the 40s.
  uint32_t made = 0, owedAll = 0, owedBlue = 0;
  const auto atTheEdge = [&](std::mt19937& random) {
    if (made++ % 509 == 200) {
      owedAll += 72;  // 112 - 40
      owedBlue += 4;  // 116 - 40 - 72
      return Rgba{112, 112, 116, 255};
    }
    if (random() % 2 == 0) return quantizer_test::gray(186);
    if (owedAll != 0) return --owedAll, quantizer_test::gray(39);
    if (owedBlue != 0) return --owedBlue, Rgba{40, 40, 39, 255};
    return quantizer_test::gray(40);
  };
  const Pictures all[] = {
      {"two gray clusters", 0, [&](std::mt19937& r) { return r() % 2 ? level(r, 50, 70) : level(r, 180, 200); }},
      {"colours around two grays", 0, [&](std::mt19937& r) { return aroundGrays(r); }},
      {"sums at the edge", 0, [&](std::mt19937& r) { return atTheEdge(r); }},
      {"black and white", 0, [&](std::mt19937& r) { return r() % 2 ? level(r, 0, 0) : level(r, 255, 255); }},
      {"black and middle gray", 0, [&](std::mt19937& r) { return r() % 2 ? level(r, 0, 0) : level(r, 128, 129); }},
      {"middle gray and white", 0, [&](std::mt19937& r) { return r() % 2 ? level(r, 126, 127) : level(r, 255, 255); }},
      {"cube corners to gray", 1, [&](std::mt19937& r) { return corner(r); }},
      // luma puts the tree's first cluster (the lower red) above the second: the darker one second
      {"green before red", 1,
       [&](std::mt19937& r) {
         const bool green = r() % 2 == 0;
         const uint8_t jitter = uint8_t(r() % 9);
         return green ? Rgba{uint8_t(10 + jitter), 220, 30, 255} : Rgba{230, uint8_t(20 + jitter), 40, 255};
       }},
      {"red before green", 1,
       [&](std::mt19937& r) {
         const bool red = r() % 2 == 0;
         return red ? Rgba{20, 30, uint8_t(200 + r() % 9), 255} : Rgba{200, 240, uint8_t(r() % 9), 255};
       }},
  };
  bool secondSeen[2] = {false, false};  // lighter, darker
  uint32_t seed = 12000;
  for (const Pictures& pictures : all) {
    for (uint32_t width : {1u, 2u, 1023u, 1025u, 2049u}) {
      for (uint32_t height : {1u, 3u}) {
        std::mt19937 random(seed++);
        pairDone = true;
        made = owedAll = owedBlue = 0;
        std::vector<Rgba> pixels(size_t(width) * height);
        for (Rgba& p : pixels) p = pictures.pixel(random);
        SCOPED_TRACE(std::string(pictures.name) + " " + std::to_string(width) + "x" + std::to_string(height));
        expectTwoEntryScansAsStraightforward(width, height, pixels, pictures.gray);
        // Which entry comes second, as the assignment orders them.
        auto probe = std::make_unique<QuantizerImage<4>>(width, height, pixels);
        TreeQuantizer<4>& q = probe->quantizer;
        ASSERT_TRUE(q.initialize(2, 0) && q.classify() && q.reduce(2));
        q.colors = 0;
        q.defineColormap(q.root);
        if (q.colors == 2) secondSeen[luma(q.colormap[0]) < luma(q.colormap[1]) ? 0 : 1] = true;
        if (std::string(pictures.name) == "sums at the edge" && width > 1000) {
          EXPECT_EQ(q.colors, 2u);
          EXPECT_EQ(q.colormap[0][0] + q.colormap[1][0], 40 + 186);
        }
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  EXPECT_TRUE(secondSeen[0]);
  EXPECT_TRUE(secondSeen[1]);
}

// The SSE2 and AVX2 forms run the brightness rule's scan in chains side by side, each but the first
// from a guess, and settle them afterwards (brightness_rows_sse2.h). Pictures that make every way of
// settling happen: flat levels, whose dithering patterns keep a guess apart for a whole segment;
// colours around the edge that keep falling into mixed cells the true scan has not reached yet,
// more of them in a later segment than a chain can note, and past those a cell that a later
// colour meets again on the other side of the edge; a row that changes halfway; plain
// noise. Widths around the shortest span cut into segments (544), around the shortest the AVX2
// form cuts into sixteen planar chains (2064) and around the span length (4096), one and three
// rows, both pixel sizes, both orders of the entries and levels other than black and white.
TEST(ShallowTreePaths, ChainsOfTheBrightnessScanComeOutAsTheStraightforwardScan) {
  struct Pictures {
    const char* name;
    uint8_t gray;  // the gray rule (entries 0 and 255) or the two levels the tree finds
    std::function<Rgba(std::mt19937&, uint32_t x, uint32_t width)> pixel;
  };
  const auto aroundTheEdge = [](std::mt19937& r) {
    const int g = 120 + int(r() % 16);
    return Rgba{uint8_t(g + int(r() % 7) - 3), uint8_t(g + int(r() % 7) - 3), uint8_t(g + int(r() % 7) - 3), 255};
  };
  // Runs of 32 colours, each followed by black and white, which take up its error so that the
  // first row meets every colour as it is. Thirty fall into mixed cells of the gray rule (their
  // upper six bits sum to 94) that nothing reached before: more than a chain can note. Then two
  // share a cell of their own (upper six bits summing to 95, sums 380 .. 389) from either side of
  // the edge (383): the second, in the first row's order (right to left), takes the entry of the
  // first, not its own.
  const auto cellMetTwice = [](uint32_t x, uint32_t width) {
    const uint32_t step = width - 1 - x;
    const uint32_t run = step / 96, colour = step % 96 / 3;
    if (step % 3 == 1) return quantizer_test::gray(0);
    if (step % 3 == 2) return quantizer_test::gray(255);
    const uint32_t id = colour < 30 ? run * 30 + colour : run;
    const uint32_t sum = colour < 30 ? 94 : 95, a = 16 + id % 32, b = 16 + id / 32 % 32, c = sum - a - b;
    const uint32_t low = colour < 30 ? 1 : colour == 30 ? 0 : 3;  // 379, then 380 and 389
    return Rgba{uint8_t(4 * a + low), uint8_t(4 * b + low), uint8_t(4 * c + low), 255};
  };
  const Pictures all[] = {
      {"flat bands", 1,
       [](std::mt19937&, uint32_t x, uint32_t) { return quantizer_test::gray(uint8_t(64 + 32 * (x / 300 % 5))); }},
      {"around the edge", 1,
       [&](std::mt19937& r, uint32_t, uint32_t) { return r() % 2 ? aroundTheEdge(r) : quantizer_test::gray(5); }},
      // colours of every kind whose bytes sum to about the edge (383), after a flat first third
      {"new cells late in the row", 1,
       [](std::mt19937& r, uint32_t x, uint32_t width) {
         if (x < width / 3) return quantizer_test::gray(200);
         const int c0 = int(r() % 256), c1 = int(r() % 256), c2 = 383 + int(r() % 25) - 12 - c0 - c1;
         return Rgba{uint8_t(c0), uint8_t(c1), uint8_t(c2 < 0 ? 0 : c2 > 255 ? 255 : c2), 255};
       }},
      {"a mixed cell met twice past what a chain notes", 1,
       [&](std::mt19937&, uint32_t x, uint32_t width) { return cellMetTwice(x, width); }},
      {"black then middle gray", 1,
       [](std::mt19937&, uint32_t x, uint32_t width) { return quantizer_test::gray(x < width / 2 ? 0 : 128); }},
      {"light before dark", 1,
       [](std::mt19937& r, uint32_t, uint32_t) {
         return quantizer_test::gray(uint8_t(r() % 3 == 0 ? 20 + r() % 30 : 250));
       }},
      {"two gray levels", 0,
       [](std::mt19937& r, uint32_t, uint32_t) {
         return quantizer_test::gray(uint8_t(r() % 2 ? 40 + r() % 5 : 200 + r() % 5));
       }},
      {"noise", 1,
       [](std::mt19937& r, uint32_t, uint32_t) {
         return Rgba{uint8_t(r()), uint8_t(r()), uint8_t(r()), 255};
       }},
  };
  uint32_t seed = 31000;
  for (const Pictures& pictures : all) {
    for (uint32_t width : {543u, 544u, 545u, 1999u, 2063u, 2064u, 4096u, 4097u, 8300u}) {
      for (uint32_t height : {1u, 3u}) {
        std::mt19937 random(seed++);
        std::vector<Rgba> pixels(size_t(width) * height);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = pictures.pixel(random, uint32_t(i % width), width);
        SCOPED_TRACE(std::string(pictures.name) + " " + std::to_string(width) + "x" + std::to_string(height));
        expectTwoEntryScansAsStraightforward(width, height, pixels, pictures.gray);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

// The sums next to the brightness edge, at levels that put the edge where the cells test it. A
// cell spans the sums base .. base + 9, so the edge crosses the cells of bases edge - 9 to
// edge - 1, and both ends are cells only for an edge one above a multiple of 4 (not the gray
// rule's 383). Entries 40 and 128 put it at 253: the cells of bases 244 and 252 each hold one
// sum (253, 252) on the other side of the edge from the rest, and a cell met first on one side
// gives a later colour on the other side the first one's entry, in either order. With the
// darker entry second (a lone colour (40, 40, 70) leaves the darker in the parent node, after
// the lighter in the palette): a sum one below the edge and one at it in cells the edge does not
// cross, which the rule alone decides (edges 242, 240), and the first colours of the cells at
// the ends (edges 245, 249). The first row, right to left, meets the colours at steps 8 and
// width - 40 among pixels at the entry levels, which leave them no error; the rows below are of
// the lighter level. One picture for the scan in a single chain, one wide enough for chains
// side by side.
TEST(ShallowTreePaths, SumsNextToTheBrightnessEdgeComeOutAsTheStraightforwardScan) {
  struct NextToTheEdge {
    const char* name;
    uint8_t dark, light;
    bool darkerSecond;
    std::vector<Rgba> met;  // in the first row's order
  };
  const NextToTheEdge all[] = {
      {"sums 244 .. 253: 244, then 253", 40, 128, false, {{80, 80, 84, 255}, {83, 83, 87, 255}}},
      {"sums 244 .. 253: 253, then 244", 40, 128, false, {{83, 83, 87, 255}, {80, 80, 84, 255}}},
      {"sums 252 .. 261: 253, then 252", 40, 128, false, {{84, 84, 85, 255}, {84, 84, 84, 255}}},
      // edge 242 (232 .. 241 not crossed), then edge 240 (240 .. 249 not crossed, 240 midway)
      {"darker second, sum 241", 40, 121, true, {{79, 79, 83, 255}}},
      {"darker second, sum 240", 40, 120, true, {{80, 80, 80, 255}}},
      // edge 245, then 249: the first colour of the cells at the ends, at the edge less one or at it
      {"darker second, sums 244 .. 253: 244", 40, 123, true, {{80, 80, 84, 255}}},
      {"darker second, sums 240 .. 249: 249", 40, 126, true, {{83, 83, 83, 255}}},
  };
  for (const NextToTheEdge& colours : all) {
    for (const auto& [width, height] : {std::pair<uint32_t, uint32_t>{200, 16}, {4000, 1}}) {
      std::vector<Rgba> pixels(size_t(width) * height, quantizer_test::gray(colours.light));
      const auto atStep = [&](uint32_t step) -> Rgba& { return pixels[width - 1 - step]; };
      for (uint32_t step = 0; step < width; ++step)
        if (step < width / 5 || step >= width * 4 / 5) atStep(step) = quantizer_test::gray(colours.dark);
      if (colours.darkerSecond) atStep(width / 2) = Rgba{40, 40, 70, 255};
      const uint32_t steps[2] = {8, width - 40};
      for (size_t i = 0; i < colours.met.size(); ++i) atStep(steps[i]) = colours.met[i];
      SCOPED_TRACE(std::string(colours.name) + ", " + std::to_string(width) + "x" + std::to_string(height));
      auto probe = std::make_unique<QuantizerImage<4>>(width, height, pixels);
      TreeQuantizer<4>& q = probe->quantizer;
      ASSERT_TRUE(q.initialize(2, 0) && q.classify() && q.reduce(2));
      q.colors = 0;
      q.defineColormap(q.root);
      ASSERT_EQ(q.colors, 2u);
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(q.colormap[colours.darkerSecond ? 1 : 0][k], colours.dark);
        EXPECT_EQ(q.colormap[colours.darkerSecond ? 0 : 1][k], colours.light);
      }
      expectTwoEntryScansAsStraightforward(width, height, pixels, 0);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
