// The output block of a memory save whose document gives no memAlloc: the C library's heap
// takes the place of the host's three callbacks. No host sees these calls, so the block may grow
// in larger steps than the stream asks for: it doubles, and a stream asking for a little more
// finds the room already there. Grown by the stream's fixed step instead, a picture of a few
// megabytes is copied once per step, some twenty times over, which a heap without in-place growth
// (the Windows heap for large blocks) makes the largest cost of the save. At hand-back the block
// is cut to the size the stream grew it to, so the host receives the block it always did.
#pragma once

#include <cstdint>

extern "C" {
// malloc of size bytes.
void* cHeapAllocate(uint32_t size);
// A block of at least size bytes holding the bytes of block: block itself when it is large
// enough, else a block of about twice its size (exactly size when that cannot be had); none when
// no block can be had, block then left as it was. A none block allocates.
void* cHeapReallocate(void* block, uint32_t size);
// free of a block that is not none.
void cHeapRelease(void* block);
}

// Cuts a block of cHeapReallocate to size bytes when it is larger; answers the block, which
// stays where it is (a shrinking realloc).
void* cHeapTrim(void* block, uint32_t size);
