// The gray level of a colour: BT.601 weights scaled to a sum of 256, the same rule the filter
// uses to tell its two colours apart, so a level chosen here means the same there.
#pragma once

#include <cstdint>

namespace picture {

constexpr uint8_t lumaOf(uint32_t r, uint32_t g, uint32_t b) { return uint8_t((77 * r + 150 * g + 29 * b) >> 8); }

}  // namespace picture
