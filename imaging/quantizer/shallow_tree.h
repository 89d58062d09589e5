// A tree of at most three levels below the root splits every colour byte at fixed points (128,
// then 64 or 192, then the odd multiples of 32), so the path of a colour down to the deepest level
// is a function of three small per-byte codes. Classification and the plain mapping of such trees
// look those codes up instead of descending node by node.
#pragma once

#include <cstdint>

// The deepest tree these tables describe, and its number of cells at the deepest level.
constexpr uint32_t kShallowDepth = 3;
constexpr uint32_t kShallowCells = 1u << (3 * kShallowDepth);

// Per-byte codes of a tree `depth` levels deep (1 to kShallowDepth). A colour's cell is
// red[byte 0] | green[byte 1] | blue[byte 2]; the code of each byte holds, from its most
// significant bit down, the side of the centre it lies on at levels 1 to depth (set: above).
struct ShallowCodes {
  uint32_t depth = 0;
  uint32_t red[256];
  uint32_t green[256];
  uint32_t blue[256];
  uint8_t byteOfCode[1u << kShallowDepth];  // the smallest byte value of each code

  explicit ShallowCodes(uint32_t levels) : depth(levels), byteOfCode() {
    for (uint32_t value = 256; value-- > 0;) {
      const uint32_t code = byteCode(value, levels);
      byteOfCode[code] = uint8_t(value);
      red[value] = code;
      green[value] = code << levels;
      blue[value] = code << (2 * levels);
    }
  }

  uint32_t cell(uint8_t byte0, uint8_t byte1, uint8_t byte2) const { return red[byte0] | green[byte1] | blue[byte2]; }
  uint32_t cellCount() const { return 1u << (3 * depth); }

  // The child index (bit 0 red, 1 green, 2 blue) that a colour of this cell takes at `level`.
  uint32_t childAt(uint32_t cellIndex, uint32_t level) const {
    const uint32_t bit = depth - level;
    return ((cellIndex >> bit) & 1) | (((cellIndex >> (depth + bit)) & 1) << 1) |
           (((cellIndex >> (2 * depth + bit)) & 1) << 2);
  }

  // One colour of a cell: a byte value of each of its three codes.
  struct Colour {
    uint8_t byte0, byte1, byte2;
  };
  Colour colourOf(uint32_t cellIndex) const {
    const uint32_t mask = (1u << depth) - 1;
    return {byteOfCode[cellIndex & mask], byteOfCode[(cellIndex >> depth) & mask],
            byteOfCode[cellIndex >> (2 * depth)]};
  }

  // The sides taken at levels 1 to levels, as the nodes' centres move: a child's centre is its
  // parent's plus or minus 128 >> its level (a byte equal to a centre is on the lower side).
  static uint32_t byteCode(uint32_t value, uint32_t levels) {
    uint32_t code = 0;
    int32_t centre = 128;
    for (uint32_t level = 1; level <= levels; ++level) {
      const uint32_t above = int32_t(value) > centre ? 1 : 0;
      code = (code << 1) | above;
      const int32_t step = 128 >> level;
      centre += above ? step : -step;
    }
    return code;
  }
};
