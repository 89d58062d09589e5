// A picture drawn with text for a look without a viewer: each character cell holds two pixels,
// one above the other, as the Unicode upper and lower half blocks. In colour (24-bit terminal
// colours) a cell shows both pixels as they are; without colour a pixel is ink when it is darker
// than mid-gray, and a cell is a space, an upper or lower half block or a full block.
#pragma once

#include <cstdint>
#include <string>

#include "host/cli/picture.h"

namespace cli {

// The rows of text, each ending in a newline. The picture should be opaque (put it over a
// background first); it is drawn at one pixel per column, as it is.
std::string drawPicture(const Picture& picture, bool colour);

// Whether the terminal on the file descriptor takes colours (a terminal, TERM not "dumb", and
// NO_COLOR not set).
bool terminalTakesColour(int fd);
// The width of the terminal on the file descriptor in columns; 80 when it is none.
uint32_t terminalColumns(int fd);

}  // namespace cli
