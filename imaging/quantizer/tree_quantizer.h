// The tree quantizer: sorts true-colour pixels into a colour tree of at most eight levels,
// prunes it down to at most maxColors nodes holding pixels, writes their rounded means as the
// palette and maps every pixel to an 8-bit palette index (searched, plain or dithered).
//
// One TreeQuantizer serves one run. The caller fills the input fields, then calls
// initialize, classify (or classifyOpaque), reduce and assign, each only when the one before
// answered true, and the node pool is released at the end in every outcome (releasePool, or the
// destructor).
#pragma once

#include <cstdint>
#include <optional>

// The tally of shallow trees (imaging/quantizer/shallow_tally.h) works in vectors; only the
// classification sources that run it include it.
#include "imaging/quantizer/shallow_tree.h"
#include "imaging/vector_form.h"

class ShallowTally;

// Progress hook of a run: (progressContext, phaseEnd, percent) -> byte, 0 asks to stop.
// phaseEnd is 30 while classifying (percents 0 to 29) and 100 while reducing (30 upwards).
using QuantizerProgressHook = uint8_t (*)(void* context, uint32_t phaseEnd, uint32_t percent);

// One cube of the colour space; its children split each colour axis at the mid values.
struct ColorNode {
  ColorNode* parent;    // the root points to itself
  ColorNode* child[8];  // null until created; a pruned child keeps its pointer
  uint8_t id;           // index of this node in its parent's child array
  uint8_t level;        // 0 for the root
  uint8_t census;       // bit i set while child i exists and is not pruned
  uint8_t midRed;       // centres of the node's cube on colour bytes 0, 1 and 2
  uint8_t midGreen;
  uint8_t midBlue;
  // Weighted tally of the pixels that passed through the node. Once the palette is defined the
  // same word holds the node's palette index (colorNumber) for nodes that hold pixels.
  uint32_t quantizeError;
  uint32_t pixelCount;  // pixels ending here, including those of children merged into it
  uint64_t totalRed;    // sums of colour bytes 0, 1 and 2 over those pixels
  uint64_t totalGreen;
  uint64_t totalBlue;

  uint32_t colorNumber() const { return quantizeError; }
};

// Nodes are handed out from blocks of this many and only ever freed block by block.
constexpr uint32_t kNodesPerBlock = 2048;
// Above this many nodes in use, classification merges the deepest level before the next pixel.
constexpr uint32_t kMaxNodes = 266817;

struct NodeBlock {
  ColorNode nodes[kNodesPerBlock];
  NodeBlock* link;  // the block allocated before this one, null in the first
};

template <int BytesPerPixel>  // 3: 24-bit rows with padding; 4: one run of 4-byte pixels
class TreeQuantizer {
  static_assert(BytesPerPixel == 3 || BytesPerPixel == 4, "3-byte or 4-byte pixels");

 public:
  TreeQuantizer() = default;
  TreeQuantizer(const TreeQuantizer&) = delete;
  TreeQuantizer& operator=(const TreeQuantizer&) = delete;
  ~TreeQuantizer() { releasePool(); }

  // Inputs, filled by the caller before initialize.
  uint8_t skipTransparent = 0;   // 4-byte variant: the caller runs classifyOpaque instead
  uint32_t width = 0;            // pixels per row
  uint32_t height = 0;           // rows
  uint32_t totalPixels = 0;      // width x height
  uint32_t indexBufferSize = 0;  // indexStride x height
  uint32_t sourceStride = 0;     // bytes from one source row to the next
  uint32_t sourcePadding = 0;    // sourceStride - width x BytesPerPixel
  uint32_t indexStride = 0;      // bytes from one index row to the next
  uint32_t indexPadding = 0;     // indexStride - width
  uint32_t treeDepth = 0;        // requested depth, handed to initialize
  // Result, valid after assign: number of palette entries defined.
  uint32_t colorCount = 0;
  const uint8_t* pixels = nullptr;   // first byte of the first source row
  uint8_t (*colormap)[4] = nullptr;  // room for maxColors entries and for at least 2
  uint8_t dither = 0;                // settings handed to assign
  uint8_t grayscale = 0;

  // State of the run.
  uint8_t target[3] = {};         // colour looked for by a closest-colour search
  uint32_t colors = 0;            // colour counter; running palette length in defineColormap
  uint32_t pruningThreshold = 0;  // nodes with quantizeError at or under it go in this pass
  uint32_t nextThreshold = 0;     // smallest quantizeError met in the current pass
  uint32_t distance = 0;          // smallest squared distance found by the current search
  uint32_t squares[511] = {};     // entry j + 255 holds j x j
  uint32_t depth = 0;             // levels below the root that classification builds
  uint32_t shift[9] = {};         // error-weight exponent of each level
  uint32_t nodeCount = 0;         // nodes in use, the root included
  uint32_t freeNodes = 0;         // nodes of the newest block not yet handed out
  uint32_t colorIndex = 0;        // palette index found by the last search
  ColorNode* root = nullptr;
  ColorNode* nextNode = nullptr;   // next node of the newest block
  NodeBlock* blocks = nullptr;     // newest block
  uint8_t* indexBuffer = nullptr;  // receives one palette index per pixel
  QuantizerProgressHook progressHook = nullptr;
  void* progressContext = nullptr;
  uint32_t progressSteps = 0;  // reports classification should make; 0 without a hook
  // A node block could not be allocated: the message is written, the pool is released and the
  // operation that met it answered false.
  bool allocationFailed = false;
  // Tests: classify and map pixel by pixel, without the tables of shallow trees, so that both
  // ways can be compared. The results are the same either way.
  bool pixelByPixelForTesting = false;
  // Set by assign for the gray rule when the darker entry came first: the scans then write each
  // index (0 or 1) already exchanged, and say so in indicesFlipped, so that the rule's second
  // half has only the row padding left to exchange.
  uint8_t indexFlip = 0;
  bool indicesFlipped = false;
  // Undithered gray runs of trees of at most two levels: classification writes each pixel's
  // cell into the index buffer (recordingCells), and when every pixel's is there
  // (cellsRecorded) the plain mapping reads it back instead of working it out again.
  bool recordingCells = false;
  bool cellsRecorded = false;

  // Chooses depth and error weights and takes the root. False: no block for the root.
  bool initialize(uint32_t maxColors, uint32_t treeDepth);
  // Builds the tree from every pixel. False: the hook asked to stop, or allocationFailed. The
  // operations that have fast paths run them in the form given, by default the fastest this
  // processor runs; every form leaves the same tree, reports and indices.
  bool classify(VectorForm form = processorVectorForm());
  // 4-byte variant only: classifies the pixels whose fourth byte is not 0.
  bool classifyOpaque(VectorForm form = processorVectorForm());
  // Prunes until at most maxColors nodes hold pixels. False: the hook asked to stop.
  bool reduce(uint32_t maxColors);
  // Defines the palette, applies the two-colour gray rule and writes every pixel's index.
  void assign(uint32_t maxColors, uint8_t dither, uint8_t grayscale, VectorForm form = processorVectorForm());
  // Frees every node block; safe to call more than once.
  void releasePool();

  // Steps of the operations above, exposed for the tests.
  ColorNode* takeNode();                                               // null (and allocationFailed) when out of memory
  bool classifyPixel(uint8_t red, uint8_t green, uint8_t blue);        // false: out of memory
  void pruneLevel(ColorNode* node);                                    // merges every node at level depth below node
  void pruneChild(ColorNode* node);                                    // merges node into its parent
  void reduceNode(ColorNode* node);                                    // one pruning pass over node's subtree
  void defineColormap(ColorNode* node);                                // palette entries in post-order
  ColorNode* descend(uint8_t red, uint8_t green, uint8_t blue) const;  // follows census bits
  void closestColor(const ColorNode* node);                            // post-order search under node
  uint32_t searchColor(uint8_t red, uint8_t green, uint8_t blue);      // answers colorIndex

 private:
  ColorNode* addChild(ColorNode* node, uint32_t id, uint32_t level);  // null: out of memory
  void mergeDeepestLevel();
  bool reportClassifyProgress(uint64_t position, uint64_t total);
  bool classifyRun(bool opaqueOnly, VectorForm form);
  bool classifySegment(const uint8_t* source, uint32_t first, uint32_t count, bool opaqueOnly,
                       std::optional<ShallowTally>& tally, VectorForm form);
  bool classifyRowSegment(const uint8_t* source, uint32_t firstRow, uint32_t rows, std::optional<ShallowTally>& tally,
                          VectorForm form);
  bool classifyEachPixel(const uint8_t* source, uint32_t count, bool opaqueOnly);
  bool tallyFits() const;
  ShallowTally& tallyOfDepth(std::optional<ShallowTally>& tally) const;
  bool addTally(ShallowTally& tally);
  void applyGrayRuleFirstHalf(bool& darkFirst);
  void applyGrayRuleSecondHalf(bool darkFirst);
  bool mapDithered(VectorForm form);
  bool everySearchSeesEveryColour() const;
  void mapSearched();
  void mapPlain();
  void fillCellIndices(const ShallowCodes& codes, int16_t* cellIndex) const;
  void mapRecordedCells(const int16_t* cellIndex);
  void mapAllToZero();
};

using TreeQuantizer3 = TreeQuantizer<3>;
using TreeQuantizer4 = TreeQuantizer<4>;
