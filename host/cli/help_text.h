// The texts of lorq --help and of each command's --help.
#pragma once

#include <string>

namespace cli {

// The help for a topic: "" (lorq itself), "info", "convert" or "show".
const char* helpText(const std::string& topic);

}  // namespace cli
