// Release of the module handle that a host's format entry holds.
#pragma once

#include "interface/handles.h"

namespace platform {

void releaseModule(HMODULE module);

}  // namespace platform
