// The result codes that every export answers: four ASCII letters, the first in the most
// significant byte, so that a code reads as its name in a hex dump (RCOK is 0x52434F4B).
#pragma once

#include <cstdint>

constexpr uint32_t fourLetters(char a, char b, char c, char d) {
  return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
         uint32_t(uint8_t(d));
}

enum ResultCode : uint32_t {
  RCOK = fourLetters('R', 'C', 'O', 'K'),  // success
  BADI = fourLetters('B', 'A', 'D', 'I'),  // not a well-formed file of the format, or cut short
  BADA = fourLetters('B', 'A', 'D', 'A'),  // bad argument
  IERR = fourLetters('I', 'E', 'R', 'R'),  // internal error (reduction or row conversion failed)
  MISS = fourLetters('M', 'I', 'S', 'S'),  // the input could not be opened
  NSUP = fourLetters('N', 'S', 'U', 'P'),  // format or save options not supported
  OMEM = fourLetters('O', 'M', 'E', 'M'),  // out of memory
  UNSF = fourLetters('U', 'N', 'S', 'F'),  // unsupported variant of the format
  USRA = fourLetters('U', 'S', 'R', 'A'),  // stopped by the host's progress callback
  WERR = fourLetters('W', 'E', 'R', 'R'),  // the output could not be opened or written
};

// Format identifiers: three letters packed the same way.
constexpr uint32_t threeLetters(char a, char b, char c) {
  return (uint32_t(uint8_t(a)) << 16) | (uint32_t(uint8_t(b)) << 8) | uint32_t(uint8_t(c));
}
constexpr uint32_t OTA = threeLetters('O', 'T', 'A');  // the over-the-air logo bitmap (OTB)
constexpr uint32_t WBM = threeLetters('W', 'B', 'M');  // the wireless bitmap, type 0 (WBMP)

// The four letters of a code as text ("RCOK"), for messages and test output.
struct ResultName {
  char text[5];
};
inline ResultName resultName(uint32_t code) {
  ResultName name{};
  for (int i = 0; i < 4; ++i) {
    const char letter = char((code >> (24 - 8 * i)) & 0xFF);
    name.text[i] = (letter >= 0x20 && letter < 0x7F) ? letter : '?';
  }
  return name;
}

// What a code means, in words a user understands.
inline const char* resultMeaning(uint32_t code) {
  switch (code) {
    case RCOK: return "success";
    case BADI: return "not a well-formed file of its format";
    case BADA: return "bad argument";
    case IERR: return "internal error";
    case MISS: return "the input could not be opened";
    case NSUP: return "not supported";
    case OMEM: return "out of memory";
    case UNSF: return "unsupported variant of the format";
    case USRA: return "stopped";
    case WERR: return "write error";
    default: return "unknown result";
  }
}
