// The output block of a memory save whose document gives no memAlloc: the C library's heap
// takes the place of the host's three callbacks. No host sees these calls, so the block may grow
// in larger steps than the stream asks for. On Windows it doubles, and a stream asking for a
// little more finds the room already there: grown by the stream's fixed step instead, a picture
// of a few megabytes is copied once per step, some twenty times over, since the Windows heap
// grows no large block in place, and that was the largest cost of such a save. At hand-back the
// block is cut to the size the stream grew it to, so the host receives the block it always did.
// Elsewhere realloc serves every step as asked.
#pragma once

#include <cstdint>

extern "C" {
// malloc of size bytes.
void* cHeapAllocate(uint32_t size);
// A block of at least size bytes holding the bytes of block (on Windows: block itself when it is
// large enough, else a block of twice its size, or of size when that cannot be had); none when
// no block can be had, block then left as it was. A none block allocates.
void* cHeapReallocate(void* block, uint32_t size);
// free of a block that is not none.
void cHeapRelease(void* block);
// Room for size bytes ahead of the stream's steps (on Windows: the block grown to size when it is
// smaller, its bytes kept, so that the steps up to size find the room in place; elsewhere
// nothing). Answers the block, moved or not; when no larger block can be had, block as it was.
void* cHeapReserve(void* block, uint32_t size);
}

// Cuts a block of cHeapReallocate to size bytes when it is larger (a shrinking realloc, which
// leaves it where it is); answers the block.
void* cHeapTrim(void* block, uint32_t size);
