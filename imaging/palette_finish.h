// The last step of every reduction that defines new colours: over the first count palette entries,
// each turned gray (its luma in bytes 0 to 2, alpha kept) when grayscale is set, else red and blue
// exchanged when swapRedBlue is set.
#pragma once

#include <cstdint>

void finishPalette(uint8_t (*entries)[4], uint32_t count, uint8_t grayscale, uint8_t swapRedBlue);
