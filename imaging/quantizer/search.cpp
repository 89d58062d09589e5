// Closest-colour search: a colour descends the pruned tree, and the palette entries of the
// subtree around where it stopped are compared by squared distance.
#include "imaging/quantizer/tree_quantizer.h"

template <int BytesPerPixel>
ColorNode* TreeQuantizer<BytesPerPixel>::descend(uint8_t red, uint8_t green, uint8_t blue) const {
  // Unlike classification it follows census bits, so it never enters a pruned node.
  ColorNode* node = root;
  for (;;) {
    const uint32_t id =
        (uint32_t(blue > node->midBlue) << 2) | (uint32_t(green > node->midGreen) << 1) | uint32_t(red > node->midRed);
    if ((node->census & (1u << id)) == 0) return node;
    node = node->child[id];
  }
}

template <int BytesPerPixel>
void TreeQuantizer<BytesPerPixel>::closestColor(const ColorNode* node) {
  for (uint32_t i = 0; i < 8; ++i) {
    if (node->census & (1u << i)) closestColor(node->child[i]);
  }
  if (node->pixelCount == 0) return;
  const uint8_t* entry = colormap[node->colorNumber()];
  const uint32_t d =
      squares[entry[0] - target[0] + 255] + squares[entry[1] - target[1] + 255] + squares[entry[2] - target[2] + 255];
  if (d < distance) {  // strictly: of equal distances the first in post-order wins
    distance = d;
    colorIndex = node->colorNumber();
  }
}

template <int BytesPerPixel>
uint32_t TreeQuantizer<BytesPerPixel>::searchColor(uint8_t red, uint8_t green, uint8_t blue) {
  target[0] = red;
  target[1] = green;
  target[2] = blue;
  distance = 4294967295u;
  // The stopping node, its siblings, their subtrees and their parent; the root is its own parent.
  closestColor(descend(red, green, blue)->parent);
  return colorIndex;
}

template ColorNode* TreeQuantizer<3>::descend(uint8_t, uint8_t, uint8_t) const;
template ColorNode* TreeQuantizer<4>::descend(uint8_t, uint8_t, uint8_t) const;
template void TreeQuantizer<3>::closestColor(const ColorNode*);
template void TreeQuantizer<4>::closestColor(const ColorNode*);
template uint32_t TreeQuantizer<3>::searchColor(uint8_t, uint8_t, uint8_t);
template uint32_t TreeQuantizer<4>::searchColor(uint8_t, uint8_t, uint8_t);
