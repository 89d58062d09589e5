// ISA-L, opened the first time a PNG's image data is read with it: each shared object the
// command opened at its start would cost every run a fraction of a millisecond.
#pragma once

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

namespace cli {

// The functions of ISA-L that the PNG reader calls.
struct IsalLibrary {
  decltype(&isal_inflate_init) inflateInit = nullptr;
  decltype(&isal_inflate) inflate = nullptr;
  decltype(&crc32_gzip_refl) crc32 = nullptr;  // the CRC-32 of PNG's chunks (and gzip's)
};

// ISA-L, opened once per process; nullptr when it cannot be opened (then libpng reads the
// image data).
const IsalLibrary* isalLibrary();

}  // namespace cli
