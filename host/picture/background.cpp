/*
 * Turns a colour's text into an Rgb, and lays a picture over such a colour in place. Text is
 * lowercased once, so names and hex digits match in either case, and failure is reported as an
 * empty optional.
 */
#include "host/picture/background.h"

#include <cctype>

namespace picture {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // The cast matters: tolower is undefined for negative char values other than EOF.
  const int lower = std::tolower(static_cast<unsigned char>(c));
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

std::string lowerCase(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::optional<Rgb> parseColour(const std::string& text) {
  const std::string name = lowerCase(text);
  if (name == "white") return Rgb{255, 255, 255};
  if (name == "black") return Rgb{0, 0, 0};
  // Checked before name[0] is read, so empty text ends here.
  if (name.size() != 4 && name.size() != 7) return std::nullopt;
  if (name[0] != '#') return std::nullopt;
  int digits[6] = {};
  const size_t count = name.size() - 1;
  for (size_t i = 0; i < count; ++i) {
    digits[i] = hexDigit(name[i + 1]);
    if (digits[i] < 0) return std::nullopt;
  }
  // Times 17 repeats the digit: "#f80" gives 255, 136, 0, the same as "#ff8800".
  if (count == 3) return Rgb{uint8_t(digits[0] * 17), uint8_t(digits[1] * 17), uint8_t(digits[2] * 17)};
  return Rgb{uint8_t(digits[0] * 16 + digits[1]), uint8_t(digits[2] * 16 + digits[3]),
             uint8_t(digits[4] * 16 + digits[5])};
}

void composite(Image& image, Rgb background) {
  uint8_t* p = image.rgba.data();
  for (size_t i = 0; i < image.pixelCount(); ++i, p += 4) {
    const uint8_t a = p[3];
    if (a == 255) continue;
    // Value 200 at alpha 128 over 255 gives (25600 + 32385 + 127) / 255 = 227.
    p[0] = over(p[0], a, background.r);
    p[1] = over(p[1], a, background.g);
    p[2] = over(p[2], a, background.b);
    p[3] = 255;
  }
}

}  // namespace picture
