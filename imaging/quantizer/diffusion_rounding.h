// Colour errors of the dithered mapping are carried in sixteenths of a unit.
#pragma once

#include <cstdint>

// The change an accumulator makes to a byte: half a unit added, then truncated toward zero, so
// -24..-9 sixteenths give -1 or 0 while 8..23 give +1 (-24 -> -1, -23 -> 0, 24 -> +2).
constexpr int32_t sixteenthsToUnits(int32_t sixteenths) { return (sixteenths + 8) / 16; }
