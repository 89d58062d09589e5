// The module's own operator new and delete on Windows keep the last large blocks released for
// the next requests they fit (kept_heap_blocks.cpp).
#pragma once

namespace platform {

// Gives the kept blocks back to the heap; blocks released later are kept again. Run when the
// module is unloaded, and by tests that start from none.
void releaseKeptHeapBlocks();

}  // namespace platform
