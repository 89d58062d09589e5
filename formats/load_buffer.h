// The pixel buffer of a load, from the host's allocPixels to the new frame that takes it over.
// Both loads go through these steps so that the host's buffer is released exactly once on every
// way out: by freePixels before it reaches a frame, or never once a frame holds it (the closing
// freePixels then gets none).
#pragma once

#include <cstdint>

#include "interface/host_records.h"

// Whether a buffer of width x height pixels of 32 bits stays within 0xFFFFFFFF bytes. A host
// working out a larger size in 32 bits would hand back a short buffer, so larger images are
// refused before the host is asked.
bool pixelBufferFits(uint32_t width, uint32_t height);

// Asks the host for a 32-bit buffer (allocPixels with width, height, 32 and 1). None when the
// image is too large for one buffer (allocPixels not called) or the host gives none.
uint32_t* allocateLoadPixels(ImageDoc& doc, uint32_t width, uint32_t height);

// Ends a load that did not get its buffer: freePixels with none, as every load ends, and OMEM.
uint32_t failLoadWithoutPixels(ImageDoc& doc);

// Ends a load that stops before its buffer reached a frame: releases the buffer, answers result.
uint32_t abandonLoadPixels(ImageDoc& doc, uint32_t* pixels, uint32_t result);

// Wraps the filled buffer in a new frame appended to the document's frames and answers RCOK.
// When the frame cannot be made or appended: nothing is appended, the buffer is released and
// the answer is OMEM.
uint32_t handPixelsToNewFrame(ImageDoc& doc, uint32_t* pixels, uint32_t width, uint32_t height);
