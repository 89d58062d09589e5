// Which filter module lorq loads: --filter PATH, else $LORQ_FILTER, else lorq.so in the folder of
// the running program (so a build folder and an installed bin folder both work).
#pragma once

#include <string>

namespace cli {

std::string filterModulePath(const std::string& option);

}  // namespace cli
