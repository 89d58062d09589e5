/*
 * Rewrites colours in place without moving entries, so indices already written stay valid.
 */
#include "imaging/palette_finish.h"

#include "imaging/luma.h"

void finishPalette(uint8_t (*entries)[4], uint32_t count, uint8_t grayscale, uint8_t swapRedBlue) {
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* entry = entries[i];
    if (grayscale) {
      // The luma is computed from all three bytes before any is overwritten.
      entry[0] = entry[1] = entry[2] = luma(entry);
    } else if (swapRedBlue) {
      const uint8_t red = entry[0];
      entry[0] = entry[2];
      entry[2] = red;
    }
  }
}
