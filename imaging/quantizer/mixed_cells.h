// The cache cells of the brightness rule, in a table of their own. Under the rule (two gray
// entries that every search compares) a colour's entry follows from the sum of its bytes, except
// in the cells that the brightness edge crosses: a cache cell holds the colours whose bytes have
// the upper six bits a, b and c, so the sums base .. base + 9 with base = 4 (a + b + c), and where
// the edge falls inside that span the cell is mixed and its first colour decides, as the cache
// decides everywhere. Only mixed cells are ever read, and they have a base within
// edge - 9 .. edge - 1: at most three sums a + b + c, so a table of 64 x 64 x 4 bytes holds them
// all (16 KB, where the whole cache has 1 MiB whose pages a save would touch each time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class MixedCells {
 public:
  static constexpr size_t kEntries = 64 * 64 * 4;

  // The sums of the upper six bits that a mixed cell may have start at this one.
  static constexpr int32_t lowestSum(int32_t edge) { return edge - 9 <= 0 ? 0 : (edge - 9 + 3) / 4; }
  // Whether the cell of a colour whose base (4 x the sum of the bytes' upper six bits) is given
  // is mixed: the edge falls within base + 1 .. base + 9.
  static bool isMixed(int32_t base, int32_t edge) { return uint32_t(base - (edge - 9)) < 9; }

  // A cell no colour has reached yet.
  static constexpr uint8_t kEmpty = 0xFF;
  // A cell's palette index, or -1 while it is empty.
  static int32_t indexIn(uint8_t cell) { return cell == kEmpty ? -1 : cell; }

  // Over a table of kEntries bytes.
  MixedCells(uint8_t* table, int32_t edge) : table_(table), lowestSum_(lowestSum(edge)) {}
  // Every entry empty.
  void empty() const { std::memset(table_, kEmpty, kEntries); }

  // The entry of a mixed cell: the palette index its first colour was given, or kEmpty.
  uint8_t& cell(uint32_t byte0, uint32_t byte1, int32_t base) const {
    return table_[((byte0 >> 2) * 64 + (byte1 >> 2)) * 4 + uint32_t(base / 4 - lowestSum_)];
  }
  // The table, for loops that find a cell's place in it as cell() does: (byte0 >> 2) x 256 +
  // (byte1 >> 2) x 4 + base / 4 - firstSum().
  const uint8_t* table() const { return table_; }
  int32_t firstSum() const { return lowestSum_; }

 private:
  uint8_t* table_;
  int32_t lowestSum_;
};
