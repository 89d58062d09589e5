// Committed, zero-filled, readable and writable pages: the buffers that a frame owns.
#pragma once

#include <cstddef>

namespace platform {

// None when the system refuses the request or the size is 0.
void* allocatePages(size_t size);
// Releases a block from allocatePages; accepts none.
void releasePages(void* block);

}  // namespace platform
