// The formats lorq reads and how it tells which one a file is: --from when given; else the
// file's first bytes when they carry a signature that no handset file starts with; else the
// extension; else a weaker signature (PNM's "P1" to "P7").
#pragma once

#include <cstdint>
#include <string>

#include "host/cli/byte_view.h"

namespace cli {

enum class InputFormat { png, jpeg, gif, bmp, pnm, webp, tiff, otb, wbmp, unknown };

// The format of a name given to --from or an extension ("png", "jpg", "pgm", "otb", "wbm"...).
InputFormat inputFormatNamed(const std::string& name);
// The format the bytes' signature names, or unknown.
InputFormat sniffInputFormat(ByteView bytes);
// The short name shown to people: "PNG", "JPEG", "PNM", "OTB".
const char* inputFormatLabel(InputFormat format);
bool isHandsetFormat(InputFormat format);

// The words for --from and the list of what lorq reads, for messages and the help.
extern const char kReadableFormats[];  // "png, jpeg, gif, bmp, pnm, webp, tiff, otb or wbmp"

// The format to read the bytes as. from: the --from name or empty; path: the file ("-" for
// standard input). Throws Failure: usage for an unknown --from name, unsupported when nothing
// names a format lorq reads.
InputFormat chooseInputFormat(const std::string& from, ByteView bytes, const std::string& path,
                              const std::string& name);

}  // namespace cli
