/*
 * Decides which picture format an input has. chooseInputFormat asks in a fixed order: the format
 * named by --from, a signature in the bytes, the file's extension, and last the weak PNM mark; if
 * none answers, it throws. Names and extensions share the table kNames, and InputFormat::unknown
 * stands for "no answer" between the steps.
 */
#include "host/cli/input_format.h"

#include <cstring>

#include "host/cli/exit_status.h"
#include "host/cli/input_source.h"

namespace cli {
namespace {

struct FormatName {
  const char* name;
  InputFormat format;
};

// Several names may lead to one format. They are compared exactly, so entries are in lower case
// and without a dot.
const FormatName kNames[] = {
    {"png", InputFormat::png},   {"jpeg", InputFormat::jpeg}, {"jpg", InputFormat::jpeg}, {"jpe", InputFormat::jpeg},
    {"gif", InputFormat::gif},   {"bmp", InputFormat::bmp},   {"dib", InputFormat::bmp},  {"pnm", InputFormat::pnm},
    {"pbm", InputFormat::pnm},   {"pgm", InputFormat::pnm},   {"ppm", InputFormat::pnm},  {"pam", InputFormat::pnm},
    {"webp", InputFormat::webp}, {"tiff", InputFormat::tiff}, {"tif", InputFormat::tiff}, {"otb", InputFormat::otb},
    {"gsm", InputFormat::otb},   {"wbmp", InputFormat::wbmp}, {"wbm", InputFormat::wbmp},
};

// The length is passed in because some signatures contain a zero byte, where strlen would stop.
// The size is compared first, so short input is never read past its end.
bool startsWith(ByteView bytes, const char* signature, size_t length, size_t at = 0) {
  return bytes.size() >= at + length && std::memcmp(bytes.data() + at, signature, length) == 0;
}

// The caller must make sure that at + 3 is inside the bytes. 28 00 00 00 gives 40.
uint32_t littleEndian32(ByteView bytes, size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

// "BM" followed, at byte 14, by one of the sizes of the BMP info headers.
bool looksLikeBmp(ByteView bytes) {
  // 18 bytes are the 14 before the info header and the 4 of its size field, read next.
  if (!startsWith(bytes, "BM", 2) || bytes.size() < 18) return false;
  const uint32_t infoSize = littleEndian32(bytes, 14);
  return infoSize == 12 || infoSize == 16 || infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 64 ||
         infoSize == 108 || infoSize == 124;
}

// "P1" to "P7" and white space.
bool looksLikePnm(ByteView bytes) {
  return bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7' &&
         (bytes[2] == ' ' || bytes[2] == '\n' || bytes[2] == '\r' || bytes[2] == '\t');
}

}  // namespace

const char kReadableFormats[] = "png, jpeg, gif, bmp, pnm, webp, tiff, otb or wbmp";

InputFormat inputFormatNamed(const std::string& name) {
  for (const FormatName& entry : kNames) {
    if (name == entry.name) return entry.format;
  }
  return InputFormat::unknown;
}

// OTB, WBMP and PNM are not recognised here, so unknown means only that no signature matched.
InputFormat sniffInputFormat(ByteView bytes) {
  if (startsWith(bytes, "\x89PNG\r\n\x1a\n", 8)) return InputFormat::png;
  if (startsWith(bytes, "\xFF\xD8\xFF", 3)) return InputFormat::jpeg;
  if (startsWith(bytes, "GIF87a", 6) || startsWith(bytes, "GIF89a", 6)) return InputFormat::gif;
  if (startsWith(bytes, "RIFF", 4) && startsWith(bytes, "WEBP", 4, 8)) return InputFormat::webp;
  if (startsWith(bytes, "II*\0", 4) || startsWith(bytes, "MM\0*", 4)) return InputFormat::tiff;
  if (looksLikeBmp(bytes)) return InputFormat::bmp;
  return InputFormat::unknown;
}

const char* inputFormatLabel(InputFormat format) {
  // There is no default, so a compiler can warn when a new format has no label.
  switch (format) {
    case InputFormat::png: return "PNG";
    case InputFormat::jpeg: return "JPEG";
    case InputFormat::gif: return "GIF";
    case InputFormat::bmp: return "BMP";
    case InputFormat::pnm: return "PNM";
    case InputFormat::webp: return "WebP";
    case InputFormat::tiff: return "TIFF";
    case InputFormat::otb: return "OTB";
    case InputFormat::wbmp: return "WBMP";
    case InputFormat::unknown: break;
  }
  return "unknown";
}

bool isHandsetFormat(InputFormat format) { return format == InputFormat::otb || format == InputFormat::wbmp; }

InputFormat chooseInputFormat(const std::string& from, ByteView bytes, const std::string& path,
                              const std::string& name) {
  // A named format is taken without a look at the bytes, so a wrong name only shows when the file
  // is decoded.
  if (!from.empty()) {
    const InputFormat named = inputFormatNamed(from);
    if (named == InputFormat::unknown) {
      throw Failure(ExitStatus::usage, std::string("--from takes ") + kReadableFormats + ", not '" + from + "'");
    }
    return named;
  }
  // A signature wins over the name: a PNG called logo.otb is a PNG.
  const InputFormat sniffed = sniffInputFormat(bytes);
  if (sniffed != InputFormat::unknown) return sniffed;
  // "-" is standard input, not a file name, so it has no extension to go by.
  const InputFormat byName = path == "-" ? InputFormat::unknown : inputFormatNamed(extensionOf(path));
  if (byName != InputFormat::unknown) return byName;
  // Two characters and a white space are thin evidence, so this comes after the name: a file
  // called logo.otb that happens to begin with "P4" and a line feed stays OTB.
  if (looksLikePnm(bytes)) return InputFormat::pnm;
  if (path == "-") {
    throw Failure(ExitStatus::unsupported,
                  name + ": not a picture lorq knows by its bytes (OTB and WBMP on standard input need --from)");
  }
  throw Failure(
      ExitStatus::unsupported,
      name + ": not a picture lorq reads (neither its bytes nor its name tell a format; name one with --from)");
}

}  // namespace cli
