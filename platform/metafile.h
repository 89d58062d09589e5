// Deletion of a frame's enhanced metafile.
#pragma once

#include "interface/handles.h"

namespace platform {

void deleteMetafile(HENHMETAFILE metafile);

#if !defined(_WIN32)
// Off Windows there are no metafiles: the stand-in counts the deletions so tests can see them.
unsigned long metafileDeletions();
#endif

}  // namespace platform
