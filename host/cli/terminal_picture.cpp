/*
 * Builds UTF-8 text from pixels, taking two picture rows for each line of text, and asks a file
 * descriptor's terminal what it can show. The drawing works from its arguments alone: it neither
 * checks the terminal nor fits the picture to its width.
 */
#include "host/cli/terminal_picture.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cli {
namespace {

const char kUpper[] = "\xE2\x96\x80";  // U+2580 upper half block
const char kLower[] = "\xE2\x96\x84";  // U+2584 lower half block
const char kFull[] = "\xE2\x96\x88";   // U+2588 full block

// The weights add up to 1000, so the sum is compared without a division: gray 127 gives 127000 and
// is ink, gray 128 gives 128000 and is not. Alpha plays no part.
bool isInk(Rgba c) { return 299 * c.r + 587 * c.g + 114 * c.b < 128 * 1000; }

void appendColour(std::string& text, const char* layer, Rgba c) {
  char code[32];
  std::snprintf(code, sizeof code, "\033[%s;2;%u;%u;%um", layer, c.r, c.g, c.b);
  text += code;
}

}  // namespace

std::string drawPicture(const Picture& picture, bool colour) {
  std::string text;
  for (uint32_t y = 0; y < picture.height; y += 2) {
    for (uint32_t x = 0; x < picture.width; ++x) {
      const Rgba top = picture.pixel(size_t(y) * picture.width + x);
      const bool hasBottom = y + 1 < picture.height;
      // In a picture 5 rows high, y = 4 has no row below it; top stands in so that nothing is read
      // past the pixels.
      const Rgba bottom = hasBottom ? picture.pixel(size_t(y + 1) * picture.width + x) : top;
      if (colour) {
        appendColour(text, "38", top);
        if (hasBottom) {
          appendColour(text, "48", bottom);
        } else {
          text += "\033[49m";  // the terminal's own background under a last odd row
        }
        text += kUpper;
        continue;
      }
      const bool upper = isInk(top), lower = hasBottom && isInk(bottom);
      text += upper && lower ? kFull : upper ? kUpper : lower ? kLower : " ";
    }
    // Reset before the newline, or the last cell's colours would carry on into what is printed
    // next.
    if (colour) text += "\033[0m";
    text += '\n';
  }
  return text;
}

bool terminalTakesColour(int fd) {
  if (isatty(fd) != 1 || std::getenv("NO_COLOR") != nullptr) return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

uint32_t terminalColumns(int fd) {
  struct winsize size {};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace cli
