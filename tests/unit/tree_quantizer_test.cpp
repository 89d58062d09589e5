/*
 * Runs the tree quantizer over small images whose trees can be worked out by hand and compares
 * nodes, palette entries and indices with those numbers. A run has a fixed order: initialize takes
 * the root and sets depth and shifts, classify or classifyOpaque sorts the pixels into the tree,
 * reduce merges nodes until the colour limit holds, and assign numbers what is left and writes the
 * indices. Several tests stop between these steps to inspect the tree. Progress reports reach a
 * ReportLog through attach, and its answer can end a classification or a reduction early.
 */
#include "imaging/quantizer/tree_quantizer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "quantizer_test_image.h"
#include "refused_new.h"

namespace {

using quantizer_test::gray;
using quantizer_test::pixelsBelow;
using quantizer_test::QuantizerImage;
using quantizer_test::Rgba;

// Every report a run made, and which one (counting from 0) to answer with 0.
struct ReportLog {
  std::vector<std::pair<uint32_t, uint32_t>> reports;  // (phaseEnd, percent)
  std::vector<uint64_t> pixelsSeen;                    // pixels in the tree at each report
  // Null until a test sets it, and pixelsSeen then records 0. It can only be set after initialize,
  // which is what creates the root.
  const ColorNode* root = nullptr;
  // Report indices start at 0, so -1 matches none of them and every report is answered with 1,
  // which lets the run go on.
  int stopAt = -1;
};

// The report is appended before the answer is chosen, so size - 1 is the index of the report being
// answered. With stopAt 1 the first report gets 1 and the second gets 0.
uint8_t logReport(void* context, uint32_t phaseEnd, uint32_t percent) {
  ReportLog& log = *static_cast<ReportLog*>(context);
  log.pixelsSeen.push_back(log.root != nullptr ? pixelsBelow(log.root) : 0);
  log.reports.emplace_back(phaseEnd, percent);
  return int(log.reports.size()) - 1 == log.stopAt ? 0 : 1;
}

// The quantizer keeps only a pointer to the log, so the log must outlive the calls that report.
// The steps set how often classify reports; with 0 it stays silent while reduce still reports.
template <int B>
void attach(TreeQuantizer<B>& q, ReportLog& log, uint32_t steps) {
  q.progressHook = &logReport;
  q.progressContext = &log;
  q.progressSteps = steps;
}

std::vector<Rgba> filled(size_t count, Rgba colour) { return std::vector<Rgba>(count, colour); }

// Colours that all end in leaves of their own at depth 8 (bytes from 1 up: 0 and 1 share one).
std::vector<Rgba> distinctColours(uint32_t count) {
  // Red runs through 1 to 255 and then green goes up by one: i = 254 gives (255, 1) and i = 255
  // gives (1, 2). Green would wrap to 0 at i = 65025, so counts must stay at or below that for the
  // colours to remain distinct.
  std::vector<Rgba> pixels;
  for (uint32_t i = 0; i < count; ++i) pixels.push_back({uint8_t(1 + i % 255), uint8_t(1 + i / 255), 100, 255});
  return pixels;
}

TEST(TreeQuantizerTest, DepthComesFromTreeDepthOrFromTheColourThresholds) {
  // With treeDepth 0 the expected depth is the smallest one from 2 up for which 4^(depth - 1)
  // reaches maxColors: 16 colours need 4^2 and so depth 3, while 17 need 4^3 and so depth 4. A
  // treeDepth other than 0 overrides the colours and is clamped to 2 to 8, as the rows with 1, 9
  // and 4294967295 show.
  struct Case {
    uint32_t treeDepth, maxColors, depth;
  } cases[] = {{0, 2, 2}, {1, 2, 2},   {0, 16, 3}, {0, 256, 5}, {0, 1, 2},          {0, 0, 2},    {0, 4, 2},
               {0, 5, 3}, {0, 17, 4},  {0, 64, 4}, {0, 65, 5},  {0, 257, 6},        {0, 1024, 6}, {0, 1025, 7},
               {5, 2, 5}, {2, 256, 2}, {8, 2, 8},  {9, 2, 8},   {4294967295u, 2, 8}};
  for (const Case& c : cases) {
    TreeQuantizer4 q;
    ASSERT_TRUE(q.initialize(c.maxColors, c.treeDepth));
    EXPECT_EQ(q.depth, c.depth) << "treeDepth " << c.treeDepth << ", maxColors " << c.maxColors;
  }
}

TEST(TreeQuantizerTest, ErrorWeightsStartBelowThe32BitsOfThePixelCountAndHalvePerLevel) {
  // The first shift is 32 minus the bit length of the pixel count: 307200 has 19 bits, which gives
  // 13. The shifts then drop by one per level and stop at 0. This keeps the error sums within 32
  // bits even if all pixels pass through one node: 307200 x 2^13 is 2516582400, below 2^32.
  struct Case {
    uint32_t totalPixels, treeDepth;
    std::vector<uint32_t> shifts;  // levels 0 to depth
  } cases[] = {
      {640 * 480, 8, {13, 12, 11, 10, 9, 8, 7, 6, 5}},
      {1, 2, {31, 30, 29}},
      {7, 2, {29, 28, 27}},
      {4000 * 3000, 5, {8, 7, 6, 5, 4, 3}},
      {0x00FFFFFF, 8, {8, 7, 6, 5, 4, 3, 2, 1, 0}},
      {0x01000000, 8, {7, 6, 5, 4, 3, 2, 1, 0, 0}},
      {0xFFFFFFFF, 3, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    TreeQuantizer3 q;
    // The pixel count has to be in place before initialize, because the shifts are worked out from
    // it there.
    q.totalPixels = c.totalPixels;
    ASSERT_TRUE(q.initialize(2, c.treeDepth));
    EXPECT_EQ(std::vector<uint32_t>(q.shift, q.shift + q.depth + 1), c.shifts) << c.totalPixels;
  }
}

TEST(TreeQuantizerTest, InitializeTakesTheRootFromANewBlockAndFillsTheSquares) {
  TreeQuantizer4 q;
  ASSERT_TRUE(q.initialize(2, 0));
  ASSERT_NE(q.root, nullptr);
  // The root is its own parent, so a step upward from it stays on a valid node instead of meeting
  // null.
  EXPECT_EQ(q.root->parent, q.root);
  EXPECT_EQ(q.root->quantizeError, 4294967295u);
  EXPECT_EQ(std::make_tuple(q.root->midRed, q.root->midGreen, q.root->midBlue, q.root->census, q.root->level),
            std::make_tuple(128, 128, 128, 0, 0));
  EXPECT_EQ(q.colors, 0u);
  EXPECT_EQ(q.nodeCount, 1u);
  EXPECT_EQ(q.freeNodes, kNodesPerBlock - 1);
  EXPECT_EQ(q.root, &q.blocks->nodes[0]);
  EXPECT_EQ(q.blocks->link, nullptr);
  // The table is indexed by a difference plus 255, so that differences from -255 to 255 give
  // indices 0 to 510. Entry 265 stands for a difference of 10 and holds 100.
  EXPECT_EQ(q.squares[0], 65025u);
  EXPECT_EQ(q.squares[254], 1u);
  EXPECT_EQ(q.squares[255], 0u);
  EXPECT_EQ(q.squares[256], 1u);
  EXPECT_EQ(q.squares[265], 100u);
  EXPECT_EQ(q.squares[510], 65025u);
}

TEST(TreeQuantizerTest, NodesComeFromBlocksOf2048LinkedNewestFirst) {
  TreeQuantizer4 q;
  ASSERT_TRUE(q.initialize(2, 0));
  NodeBlock* first = q.blocks;
  // Initialize has already used node 0 for the root, so the loop starts at 1 and its 2047 takes
  // empty the block exactly. An empty block alone must not bring a new one; only the next take
  // does.
  for (uint32_t n = 1; n < kNodesPerBlock; ++n) ASSERT_EQ(q.takeNode(), &first->nodes[n]);
  EXPECT_EQ(q.freeNodes, 0u);
  EXPECT_EQ(q.blocks, first);
  ColorNode* next = q.takeNode();
  ASSERT_NE(q.blocks, first);
  EXPECT_EQ(next, &q.blocks->nodes[0]);
  EXPECT_EQ(q.blocks->link, first);
  EXPECT_EQ(q.nodeCount, kNodesPerBlock + 1);
  EXPECT_EQ(q.freeNodes, kNodesPerBlock - 1);
  // The root lies inside a block, so it has to become null together with the block list or it
  // would point into freed memory.
  q.releasePool();
  EXPECT_EQ(q.blocks, nullptr);
  EXPECT_EQ(q.root, nullptr);
}

TEST(TreeQuantizerTest, DescentSplitsEachAxisAtTheMidValuesAndWeighsEachLevel) {
  // 640 x 480 pixels: s = 13, so level 1 adds 2^12 and level 2 adds 2^11 per pixel.
  std::vector<Rgba> pixels = filled(640 * 480, gray(0));
  pixels[1000] = {200, 50, 130, 255};
  QuantizerImage<3> image(640, 480, pixels);
  TreeQuantizer3& q = image.quantizer;
  ASSERT_TRUE(q.initialize(2, 0));
  ASSERT_TRUE(q.classify());

  // Census holds one bit per child slot in use: black goes to child 0 and the odd pixel to child
  // 5.
  EXPECT_EQ(q.root->census, (1 << 0) | (1 << 5));
  const ColorNode* level1 = q.root->child[5];  // 4 x (130 > 128) + 2 x (50 > 128) + (200 > 128)
  ASSERT_NE(level1, nullptr);
  EXPECT_EQ(std::make_tuple(level1->midRed, level1->midGreen, level1->midBlue), std::make_tuple(192, 64, 192));
  EXPECT_EQ(level1->level, 1);
  EXPECT_EQ(level1->id, 5);
  EXPECT_EQ(level1->quantizeError, 4096u);
  // Only the deepest level collects pixel counts and colour sums during classification. The nodes
  // above it gather just the error weight.
  EXPECT_EQ(level1->pixelCount, 0u);
  EXPECT_EQ(level1->census, 1 << 1);
  const ColorNode* level2 = level1->child[1];  // 200 > 192, 50 <= 64, 130 <= 192
  ASSERT_NE(level2, nullptr);
  EXPECT_EQ(level2->parent, level1);
  EXPECT_EQ(std::make_tuple(level2->midRed, level2->midGreen, level2->midBlue), std::make_tuple(224, 32, 160));
  EXPECT_EQ(level2->quantizeError, 2048u);
  EXPECT_EQ(level2->pixelCount, 1u);
  EXPECT_EQ(std::make_tuple(level2->totalRed, level2->totalGreen, level2->totalBlue),
            std::make_tuple(uint64_t(200), uint64_t(50), uint64_t(130)));
  // The black pixels: child 0 of child 0, each weighing as much as the one above.
  const ColorNode* black = q.root->child[0]->child[0];
  EXPECT_EQ(q.root->child[0]->quantizeError, 4096u * (640 * 480 - 1));
  EXPECT_EQ(black->quantizeError, 2048u * (640 * 480 - 1));
  EXPECT_EQ(black->pixelCount, 640u * 480 - 1);
  // Colours counts the deepest nodes, one per branch here. The node count adds the two level-1
  // nodes and the root: 1 + 2 + 2 = 5.
  EXPECT_EQ(q.colors, 2u);
  EXPECT_EQ(q.nodeCount, 5u);
}

TEST(TreeQuantizerTest, AByteEqualToTheMidValueGoesToTheLowerHalf) {
  QuantizerImage<4> image(2, 1, {{128, 128, 128, 255}, {129, 128, 128, 255}});
  ASSERT_TRUE(image.quantizer.initialize(2, 0));
  ASSERT_TRUE(image.quantizer.classify());
  EXPECT_EQ(image.quantizer.root->census, (1 << 0) | (1 << 1));
}

TEST(TreeQuantizerTest, CentresHalveTheirStepPerLevelAndStayPutAtLevel8) {
  QuantizerImage<4> image(1, 1, {{255, 0, 255, 255}});
  ASSERT_TRUE(image.quantizer.initialize(2, 8));
  ASSERT_TRUE(image.quantizer.classify());
  // The step to a child's centre is 64 at level 1 and halves from there: 128 + 64 = 192, 192 + 32
  // = 224, and so on to 254 + 1 = 255 at level 7. At level 8 the halved step is 0, so the centre
  // repeats its parent's value.
  const int expectedRed[9] = {128, 192, 224, 240, 248, 252, 254, 255, 255};
  const int expectedGreen[9] = {128, 64, 32, 16, 8, 4, 2, 1, 1};
  const ColorNode* node = image.quantizer.root;
  for (int level = 0; level <= 8; ++level) {
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->level, level);
    EXPECT_EQ(node->midRed, expectedRed[level]) << level;
    EXPECT_EQ(node->midGreen, expectedGreen[level]) << level;
    EXPECT_EQ(node->midBlue, expectedRed[level]) << level;
    const ColorNode* next = nullptr;  // the one child: 5 down to level 7, then 0 (255 is not above 255)
    for (const ColorNode* child : node->child) next = child != nullptr ? child : next;
    node = level < 8 ? next : nullptr;
  }
}

TEST(TreeQuantizerTest, PaletteEntriesAreMeansRoundedHalfUp) {
  struct Case {
    std::vector<uint8_t> reds;
    uint8_t mean;
  } cases[] = {{{0, 1}, 1}, {{1, 2}, 2}, {{0, 0, 1}, 0}, {{0, 1, 1}, 1}, {{10, 11, 11, 11}, 11}, {{7}, 7}};
  // All the reds in a case are small enough to share one leaf at depth 2, so each image gives a
  // single entry. Its mean is (sum + count / 2) / count in whole numbers: {0, 0, 1} gives (1 + 1)
  // / 3 = 0 and {0, 1, 1} gives (2 + 1) / 3 = 1. The pixels have alpha 0 and still count, because
  // skipTransparent is not set; the entry itself comes out opaque.
  for (const Case& c : cases) {
    std::vector<Rgba> pixels;
    for (uint8_t red : c.reds) pixels.push_back({red, 3, 250, 0});
    QuantizerImage<4> image(uint32_t(pixels.size()), 1, pixels);
    ASSERT_TRUE(image.run(2));
    EXPECT_EQ(image.quantizer.colorCount, 1u);
    EXPECT_EQ(image.entry(0), (std::vector<uint8_t>{c.mean, 3, 250, 255})) << int(c.reds.size());
  }
}

TEST(TreeQuantizerTest, OneColourMakesOneDeepestNodeAndNothingToPrune) {
  QuantizerImage<3> image(5, 4, filled(20, {10, 200, 30, 255}), 3, 1);
  ReportLog log;
  attach(image.quantizer, log, 0);
  TreeQuantizer3& q = image.quantizer;
  ASSERT_TRUE(q.initialize(2, 0));
  ASSERT_TRUE(q.classify());
  EXPECT_TRUE(log.reports.empty());
  EXPECT_EQ(q.colors, 1u);
  // Green 200 is above 128 and also above the level-1 centre 192, while red and blue stay in the
  // lower halves, so both steps take child 2.
  const ColorNode* leaf = q.root->child[2]->child[2];
  EXPECT_EQ(leaf->level, 2);
  EXPECT_EQ(leaf->pixelCount, 20u);
  log.stopAt = 0;  // the answer of the nothing-to-prune report is not looked at
  ASSERT_TRUE(q.reduce(2));
  EXPECT_EQ(log.reports, (std::vector<std::pair<uint32_t, uint32_t>>{{100, 100}}));
  q.assign(2, 0, 0);
  EXPECT_EQ(q.colorCount, 1u);
  EXPECT_EQ(image.entry(0), (std::vector<uint8_t>{10, 200, 30, 255}));
  EXPECT_EQ(image.row(3), (std::vector<uint8_t>(5, 0)));
}

TEST(TreeQuantizerTest, PassesMergeTheSmallestErrorsFirstAndRecountAfterEachMerge) {
  // 1 x A, 2 x B, 4 x C under three root children (depth 2, s = 29). The leaves weigh 2^27,
  // 2^28 and 2^29, their parents twice that. Passes: threshold 1 (nothing), 2^27 (A's leaf into
  // its parent), 2^27 again (recount: 3), 2^28 (A's parent into the root, B's leaf into its
  // parent), 2^28 (3), 2^29 (B's parent into the root, C's leaf into its parent), 2^29 (2).
  const Rgba a = {0, 0, 0, 255}, b = {255, 0, 0, 255}, c = {0, 0, 255, 255};
  QuantizerImage<4> image(7, 1, {c, b, c, a, c, b, c});
  TreeQuantizer4& q = image.quantizer;
  ASSERT_TRUE(q.initialize(2, 0));
  ASSERT_TRUE(q.classify());
  EXPECT_EQ(q.colors, 3u);
  ASSERT_TRUE(q.reduce(2));
  EXPECT_EQ(q.colors, 2u);
  EXPECT_EQ(q.pruningThreshold, 1u << 29);
  // This is the smallest error left above the threshold and would drive the next pass: C's level-1
  // node, 4 pixels x 2^28 = 2^30.
  EXPECT_EQ(q.nextThreshold, 1u << 30);
  EXPECT_EQ(q.root->census, 1 << 4);
  EXPECT_EQ(q.root->pixelCount, 3u);
  EXPECT_EQ(q.root->child[4]->pixelCount, 4u);
  // Only the root and C's level-1 node are still in the tree. The root now holds pixels of its
  // own, so it counts as a colour as well.
  EXPECT_EQ(q.nodeCount, 2u);
  q.assign(2, 0, 0);
  // Post-order: C's parent first, the root (A + 2 x B, red (510 + 1) / 3 = 170) last.
  EXPECT_EQ(q.colorCount, 2u);
  EXPECT_EQ(image.entry(0), (std::vector<uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(image.entry(1), (std::vector<uint8_t>{170, 0, 0, 255}));
}

TEST(TreeQuantizerTest, ReductionToOneColourEndsWithEverythingInTheRoot) {
  QuantizerImage<4> image(4, 1, {gray(0), gray(255), {255, 0, 0, 255}, {0, 0, 255, 255}});
  ASSERT_TRUE(image.run(1));
  EXPECT_EQ(image.quantizer.colorCount, 1u);
  EXPECT_EQ(image.quantizer.root->census, 0);
  // Green shows the rounding on an odd sum: only the white pixel adds to it, so (255 + 2) / 4 =
  // 64.
  EXPECT_EQ(image.entry(0), (std::vector<uint8_t>{128, 64, 128, 255}));  // (510 + 2) / 4 = 128
}

TEST(TreeQuantizerTest, ZeroColoursAreTreatedAsOne) {
  QuantizerImage<4> image(2, 1, {gray(0), gray(255)});
  ASSERT_TRUE(image.run(0));
  EXPECT_EQ(image.quantizer.colorCount, 1u);
  EXPECT_EQ(image.entry(0), (std::vector<uint8_t>{128, 128, 128, 255}));
}

TEST(TreeQuantizerTest, PaletteOrderIsThePostOrderOfThePrunedTree) {
  // Pixels in the opposite order of the tree; one leaf merged by hand so that a node holds
  // pixels beside a child that still does: the child comes first, its parent right after.
  const Rgba p00 = {10, 10, 10, 255};     // root child 0, its child 0
  const Rgba p07 = {100, 100, 100, 255};  // root child 0, its child 7
  const Rgba p51 = {200, 50, 130, 255};   // root child 5, its child 1
  const Rgba p54 = {140, 10, 250, 255};   // root child 5, its child 4
  QuantizerImage<4> image(4, 1, {p54, p51, p07, p00});
  TreeQuantizer4& q = image.quantizer;
  ASSERT_TRUE(q.initialize(4, 0));
  ASSERT_TRUE(q.classify());
  // Moves the one pixel of p51 into root child 5, which keeps its child 4. Ordinary classification
  // never gives this shape, since there only the deepest nodes hold pixels.
  q.pruneChild(q.root->child[5]->child[1]);
  // Four colours are within the limit of four, so no pass runs and the tree shaped by hand reaches
  // assign unchanged.
  ASSERT_TRUE(q.reduce(4));
  q.assign(4, 0, 0);
  ASSERT_EQ(q.colorCount, 4u);
  EXPECT_EQ(image.entry(0), (std::vector<uint8_t>{10, 10, 10, 255}));
  EXPECT_EQ(image.entry(1), (std::vector<uint8_t>{100, 100, 100, 255}));
  EXPECT_EQ(image.entry(2), (std::vector<uint8_t>{140, 10, 250, 255}));
  EXPECT_EQ(image.entry(3), (std::vector<uint8_t>{200, 50, 130, 255}));
  EXPECT_EQ(q.root->child[5]->colorNumber(), 3u);
  // The pixel p51 finds no child 1 under root child 5 any more, so its descent ends there and it
  // gets index 3, that node's own number.
  EXPECT_EQ(image.row(0), (std::vector<uint8_t>{2, 3, 1, 0}));
}

TEST(TreeQuantizerTest, ReductionReportsBeforeEveryPassStepFrom30) {
  // 302 single-pixel colours, each a leaf of its own at depth 8: span 300, passStep 3, and the
  // percent of pass p is 30 + p x 70 / 300.
  const std::vector<Rgba> pixels = distinctColours(302);
  QuantizerImage<4> image(302, 1, pixels);
  TreeQuantizer4& q = image.quantizer;
  ASSERT_TRUE(q.initialize(2, 8));
  ASSERT_TRUE(q.classify());
  ASSERT_EQ(q.colors, 302u);
  ReportLog log;
  attach(q, log, 0);
  ASSERT_TRUE(q.reduce(2));
  ASSERT_GE(log.reports.size(), 4u);
  for (size_t n = 0; n < log.reports.size(); ++n) {
    // The division cuts downward: pass 3 gives 30 + 210 / 300 = 30, pass 6 gives 30 + 420 / 300 =
    // 31 and pass 9 gives 30 + 630 / 300 = 32.
    EXPECT_EQ(log.reports[n], std::make_pair(100u, uint32_t(30 + 3 * n * 70 / 300))) << n;
  }
  EXPECT_EQ(log.reports[1].second, 30u);
  EXPECT_EQ(log.reports[2].second, 31u);
  EXPECT_EQ(log.reports[3].second, 32u);
  // One pass merges every node at or below its threshold, so the count may land below the limit
  // and not exactly on it.
  EXPECT_LE(q.colors, 2u);
}

TEST(TreeQuantizerTest, ReductionStopsAtTheReportAnsweredZero) {
  const std::vector<Rgba> pixels = distinctColours(302);
  QuantizerImage<4> image(302, 1, pixels);
  TreeQuantizer4& q = image.quantizer;
  ASSERT_TRUE(q.initialize(2, 8));
  ASSERT_TRUE(q.classify());
  ReportLog log;
  log.stopAt = 1;
  attach(q, log, 0);
  EXPECT_FALSE(q.reduce(2));
  EXPECT_EQ(log.reports.size(), 2u);
  // The answer 0 is obeyed before the pass that the report announces, so the tree is left partly
  // reduced and still over the limit.
  EXPECT_GT(q.colors, 2u);
}

// The rows are those about to be read when a report comes. The percents follow as row x 30 /
// height cut downward, since classification covers the first 30 percent: row 150 of 600 gives 7
// and row 450 gives 22.
struct ClassifyReportCase {
  uint32_t width, height, steps;
  std::vector<uint32_t> rows, percents;
};

TEST(TreeQuantizerTest, ThreeByteClassifyReportsBeforeRowsOnTheRowInterval) {
  const ClassifyReportCase cases[] = {
      {600, 600, 4, {0, 150, 300, 450}, {0, 7, 15, 22}},  // (360000 / 4) / 600 = 150
      {10, 5, 100, {0, 2, 4}, {0, 12, 24}},               // 0 rows: height / 2
      {10, 3, 40, {0, 1, 2}, {0, 10, 20}},
      {1000, 1, 2, {0}, {0}},  // height / 2 is 0 as well: every row
      {10, 10, 0, {}, {}},     // no steps, no reports
  };
  for (const ClassifyReportCase& c : cases) {
    QuantizerImage<3> image(c.width, c.height, filled(size_t(c.width) * c.height, gray(7)), 2);
    ReportLog log;
    attach(image.quantizer, log, c.steps);
    ASSERT_TRUE(image.quantizer.initialize(2, 0));
    log.root = image.quantizer.root;
    ASSERT_TRUE(image.quantizer.classify());
    std::vector<uint32_t> rows, percents;
    for (size_t n = 0; n < log.reports.size(); ++n) {
      EXPECT_EQ(log.reports[n].first, 30u);
      // No remainder means that the report came between two rows, which also makes the division
      // below exact.
      EXPECT_EQ(log.pixelsSeen[n] % c.width, 0u);
      rows.push_back(uint32_t(log.pixelsSeen[n] / c.width));
      percents.push_back(log.reports[n].second);
    }
    EXPECT_EQ(rows, c.rows) << c.width << " x " << c.height;
    EXPECT_EQ(percents, c.percents) << c.width << " x " << c.height;
  }
}

TEST(TreeQuantizerTest, FourByteClassifyReportsBeforePixelsOnThePixelInterval) {
  QuantizerImage<4> image(100, 10, filled(1000, gray(7)));
  ReportLog log;
  attach(image.quantizer, log, 4);
  ASSERT_TRUE(image.quantizer.initialize(2, 0));
  log.root = image.quantizer.root;
  ASSERT_TRUE(image.quantizer.classify());
  // The interval is 1000 / 4 = 250 pixels and ignores the rows: with a width of 100, the second
  // report comes in the middle of row 2. The percents are pixel x 30 / 1000 cut downward, so 250
  // gives 7.
  EXPECT_EQ(log.pixelsSeen, (std::vector<uint64_t>{0, 250, 500, 750}));
  EXPECT_EQ(log.reports, (std::vector<std::pair<uint32_t, uint32_t>>{{30, 0}, {30, 7}, {30, 15}, {30, 22}}));
}

TEST(TreeQuantizerTest, ClassifyStopsAtTheReportAnsweredZero) {
  QuantizerImage<3> image(600, 600, filled(600 * 600, gray(7)));
  ReportLog log;
  log.stopAt = 1;
  attach(image.quantizer, log, 4);
  ASSERT_TRUE(image.quantizer.initialize(2, 0));
  log.root = image.quantizer.root;
  EXPECT_FALSE(image.quantizer.classify());
  EXPECT_EQ(log.reports.size(), 2u);
  // The report answered with 0 comes before row 150, so exactly the rows 0 to 149 are in the tree.
  EXPECT_EQ(pixelsBelow(image.quantizer.root), 150u * 600);
  // Both an answer of 0 and a lack of memory make classify return false; this flag is what tells
  // the two apart.
  EXPECT_FALSE(image.quantizer.allocationFailed);
}

TEST(TreeQuantizerTest, OpaqueClassificationLeavesNoTraceOfTransparentPixels) {
  QuantizerImage<4> image(4, 1, {{200, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 255}, {255, 255, 255, 0}});
  image.quantizer.skipTransparent = 1;
  ASSERT_TRUE(image.quantizer.initialize(2, 0));
  ASSERT_TRUE(image.quantizer.classifyOpaque());
  // Only alpha 0 is left out. The pixel with alpha 1 counts like an opaque one, so the two black
  // pixels share a single leaf and the path to it makes three nodes with the root.
  EXPECT_EQ(image.quantizer.root->census, 1 << 0);
  EXPECT_EQ(image.quantizer.colors, 1u);
  EXPECT_EQ(image.quantizer.nodeCount, 3u);
  EXPECT_EQ(pixelsBelow(image.quantizer.root), 2u);
}

TEST(TreeQuantizerTest, AllTransparentLeavesTheRootAloneAndNothingToPrune) {
  QuantizerImage<4> image(3, 1, filled(3, {90, 20, 250, 0}));
  image.quantizer.skipTransparent = 1;
  ReportLog log;
  attach(image.quantizer, log, 0);
  ASSERT_TRUE(image.quantizer.initialize(2, 0));
  ASSERT_TRUE(image.quantizer.classifyOpaque());
  EXPECT_EQ(image.quantizer.nodeCount, 1u);
  EXPECT_EQ(image.quantizer.colors, 0u);
  ASSERT_TRUE(image.quantizer.reduce(2));
  EXPECT_EQ(log.reports, (std::vector<std::pair<uint32_t, uint32_t>>{{100, 100}}));
  image.quantizer.assign(2, 0, 0);
  EXPECT_EQ(image.quantizer.colorCount, 0u);
  // No palette entry exists, yet the indices are still written, as 0.
  EXPECT_EQ(image.row(0), (std::vector<uint8_t>{0, 0, 0}));
}

TEST(TreeQuantizerTest, ARootBlockThatCannotBeAllocatedFailsInitializeWithTheMessage) {
  // The refusal has to be in place before initialize, which asks for the first block. Limiting it
  // to the size of a NodeBlock leaves other allocations alone.
  faults::RefusedNew refusal({1, true, sizeof(NodeBlock)});
  TreeQuantizer4 q;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(q.initialize(2, 0));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Unable to quantize image, Memory allocation failed\n");
  EXPECT_TRUE(q.allocationFailed);
  EXPECT_EQ(q.root, nullptr);
  EXPECT_EQ(q.blocks, nullptr);
  EXPECT_FALSE(q.reduce(2));
}

TEST(TreeQuantizerTest, ABlockThatCannotBeAllocatedDuringClassifyFailsTheRunAndReleasesThePool) {
  // Every pixel a colour of its own at depth 8: far more than one block of nodes.
  std::vector<Rgba> pixels;
  for (uint32_t i = 0; i < 4096; ++i) pixels.push_back({uint8_t(i), uint8_t(i >> 4), uint8_t(i * 7), 255});
  QuantizerImage<4> image(64, 64, pixels);
  ReportLog log;
  attach(image.quantizer, log, 2);
  ASSERT_TRUE(image.quantizer.initialize(256, 8));
  faults::RefusedNew refusal({2, true, sizeof(NodeBlock)});  // the root's block was the first
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(image.quantizer.classify());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Unable to quantize image, Memory allocation failed\n");
  EXPECT_TRUE(image.quantizer.allocationFailed);
  EXPECT_EQ(image.quantizer.blocks, nullptr);
  EXPECT_EQ(image.quantizer.root, nullptr);
  // With 2 steps the interval is 4096 / 2 = 2048 pixels. The single report is the one before pixel
  // 0, so memory ran out before pixel 2048 was reached.
  EXPECT_EQ(log.reports.size(), 1u);  // the run stopped between the reports
  EXPECT_FALSE(image.quantizer.reduce(256));
}

// The node tree of a colour stream, worked out independently: a node per distinct cube per level.
// At level k, a byte v lies in cube max(v - 1, 0) >> (8 - k) (a byte equal to a centre goes down).
struct CubeKey {
  uint32_t level, red, green, blue;
  // The level takes part in the order because cubes of different levels can have the same three
  // indices and are still separate nodes.
  bool operator<(const CubeKey& o) const {
    return std::tie(level, red, green, blue) < std::tie(o.level, o.red, o.green, o.blue);
  }
};
CubeKey cubeOf(const Rgba& p, uint32_t level) {
  // Taking 1 off first sends a byte equal to a centre down: at level 1, 128 gives 127 >> 7 = 0 and
  // 129 gives 128 >> 7 = 1. Zero is kept at 0 so that it does not wrap.
  auto cube = [level](uint8_t v) { return uint32_t(v == 0 ? 0 : v - 1) >> (8 - level); };
  return {level, cube(p.red), cube(p.green), cube(p.blue)};
}

TEST(TreeQuantizerTest, AboveTheNodeLimitTheDeepestLevelIsMergedBeforeTheNextPixel) {
  // Depth 6 and 64^3 colours, one per level-6 cube: the tree would need 299593 nodes.
  std::vector<Rgba> pixels;
  // The factor 4 and the offset 2 put each value inside its own level-6 cube: step 63 gives 254,
  // and 253 >> 2 is 63 again.
  for (uint32_t p = 0; p < 64 * 64 * 64; ++p)
    pixels.push_back({uint8_t(4 * (p % 64) + 2), uint8_t(4 * (p / 64 % 64) + 2), uint8_t(4 * (p / 4096) + 2), 255});

  std::set<CubeKey> nodes;
  uint32_t depth = 6, level6Nodes = 0, lateLevel5Nodes = 0;
  size_t mergedBefore = 0;
  for (size_t p = 0; p < pixels.size(); ++p) {
    // The set leaves out the root, hence the 1 added. The limit is checked before a pixel goes in,
    // so the pixel that crosses it still goes in whole at depth 6 and the merge waits for the next
    // one.
    if (depth == 6 && 1 + nodes.size() > kMaxNodes) {
      // Erasing makes the iterator invalid, so the loop goes on from the one that erase returns.
      for (auto it = nodes.begin(); it != nodes.end();) it = it->level == 6 ? nodes.erase(it) : std::next(it);
      depth = 5;
      mergedBefore = p;
    }
    for (uint32_t level = 1; level <= depth; ++level) {
      const bool created = nodes.insert(cubeOf(pixels[p], level)).second;
      if (created && level == 6) ++level6Nodes;
      // After the merge level 5 is the deepest, so a new node there adds a colour, just as a new
      // level-6 node did before.
      if (created && level == 5 && depth == 5) ++lateLevel5Nodes;
    }
  }
  // If the model never passed the limit, the comparisons below would not exercise the merge at
  // all.
  ASSERT_EQ(depth, 5u);

  QuantizerImage<3> image(512, 512, pixels);
  TreeQuantizer3& q = image.quantizer;
  ASSERT_TRUE(q.initialize(256, 6));
  ASSERT_TRUE(q.classify());
  EXPECT_EQ(q.depth, 5u);
  EXPECT_EQ(q.nodeCount, 1 + nodes.size());
  EXPECT_EQ(q.colors, level6Nodes + lateLevel5Nodes);  // not lowered by the merge
  EXPECT_EQ(pixelsBelow(q.root), pixels.size());
  EXPECT_GT(mergedBefore, 0u);

  // A level-6 cube seen before the merge kept its node, pruned, with its pixel merged upward.
  const ColorNode* node = q.root;
  const Rgba first = pixels[0];
  for (int level = 1; level <= 6; ++level) {
    // The descent follows the child pointers and not the census, because the merge clears the
    // census bits but leaves the pointers to the pruned nodes in place. Code that walks the live
    // tree must therefore go by the census.
    node =
        node->child[4 * (first.blue > node->midBlue) + 2 * (first.green > node->midGreen) + (first.red > node->midRed)];
  }
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->level, 6);
  EXPECT_EQ(node->parent->census, 0);
  EXPECT_EQ(node->parent->pixelCount, 8u);  // the 2 x 2 x 2 colours of its level-5 cube

  ASSERT_TRUE(q.reduce(256));
  q.assign(256, 0, 0);
  EXPECT_LE(q.colorCount, 256u);
  EXPECT_GE(q.colorCount, 1u);
}

}  // namespace
