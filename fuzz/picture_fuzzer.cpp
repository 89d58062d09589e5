// The lorq command's picture input over arbitrary bytes: every reader it links (PNG, JPEG, GIF,
// BMP, PNM, WebP, TIFF), the header checks and row repacking of OTB and WBMP, and the scaling to a
// handset size of whatever decoded, also by the readers that reduce a picture while they decode
// it. The first byte chooses the reader (a frame to ask for, and whether to read for a 72 x 28
// picture), the rest is the file. A pixel limit of 4 megapixels bounds the memory a header can
// claim.
// Besides crashes, leaks and sanitizer reports, a broken promise is a finding: a reader answers a
// picture of the size it claims, with its pixels, or refuses with a message that names the file
// and says why in one line; and where the PNG reader reads the image data itself (inflated by
// ISA-L, unfiltered by its own code), libpng alone reads the file too, to the same rows.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "host/cli/exit_status.h"
#include "host/cli/handset_header.h"
#include "host/cli/picture_reader.h"
#include "host/cli/png_image_data.h"
#include "host/picture/geometry.h"
#include "host/picture/pipeline.h"
#include "host/picture/resample.h"
#include "tests/cli/plain_png_rows.h"
#include "tests/cli/png_reference.h"

namespace {

constexpr uint64_t kPixelLimit = 4u << 20;
const std::string kName = "fuzz.input";

void check(bool promise) {
  if (!promise) __builtin_trap();
}

// One line that starts with the file's name and says more than that.
void checkMessage(const cli::Failure& failure) {
  const std::string message = failure.what();
  check(message.compare(0, kName.size() + 2, kName + ": ") == 0);
  check(message.size() > kName.size() + 2);
  check(message.find('\n') == std::string::npos);
  const cli::ExitStatus status = failure.status();
  check(status == cli::ExitStatus::notWellFormed || status == cli::ExitStatus::unsupported);
}

cli::Picture decode(uint8_t choice, const std::vector<uint8_t>& bytes, cli::DecodeContext& context) {
  switch (choice % 7) {
    case 0: return cli::decodePng(bytes, context);
    case 1: return cli::decodeJpeg(bytes, context);
    case 2: return cli::decodeGif(bytes, context);
    case 3: return cli::decodeBmp(bytes, context);
    case 4: return cli::decodePnm(bytes, context);
    case 5: return cli::decodeWebp(bytes, context);
    default: return cli::decodeTiff(bytes, context);
  }
}

void readPicture(uint8_t choice, const std::vector<uint8_t>& bytes) {
  cli::DecodeContext context(kName, kPixelLimit, (choice >> 4) % 3 == 2 ? 1 : -1);
  picture::Settings message;
  message.geometry = picture::Geometry::fit;
  message.box = {72, 28};
  if ((choice & 8) != 0) context.readFor(&message);
  cli::Picture picture = decode(choice, bytes, context);
  check(picture.rgba.size() == picture.pixelCount() * 4);
  check(picture.pixelCount() <= kPixelLimit);
  if (context.shrunk()) {
    // Reduced while decoded: the blocks of a picture within the limit, prepared to its size.
    const picture::Shrunk& shrunk = *context.shrunk();
    check(uint64_t(shrunk.full.width) * shrunk.full.height <= kPixelLimit);
    check(picture::boxReducedSize(shrunk.full, shrunk.block) == picture::Size{picture.width, picture.height});
    const picture::Prepared prepared = picture::prepare(cli::viewOf(picture), shrunk, message);
    check(prepared.image.width == picture::fittedSize(shrunk.full, message.box).width);
    check(prepared.image.height == picture::fittedSize(shrunk.full, message.box).height);
    return;
  }
  if (picture.pixelCount() == 0) return;
  const picture::Size size = picture::fittedSize({picture.width, picture.height}, {72, 28});
  const picture::Image scaled = picture::resample({picture.rgba.data(), picture.width, picture.height}, size);
  check(scaled.width == size.width && scaled.height == size.height);
  check(scaled.width <= 72 && scaled.height <= 28 && scaled.width >= 1 && scaled.height >= 1);
  check(scaled.rgba.size() == scaled.pixelCount() * 4);
}

void readHandset(uint8_t choice, const std::vector<uint8_t>& bytes) {
  const cli::HandsetFormat format = choice & 1 ? cli::HandsetFormat::otb : cli::HandsetFormat::wbmp;
  const cli::HandsetHeader header = cli::readHandsetHeader(bytes, format, kName);
  check(header.width > 0 && header.height > 0 && header.headerSize <= bytes.size());
  if (header.rows != cli::RowLayout::continuous) return;
  check(format == cli::HandsetFormat::otb);
  const std::vector<uint8_t> padded = cli::padRows(bytes, header);
  check(padded.size() == header.headerSize + cli::paddedRowBytes(header.width, header.height));
  // Joined again, the rows are the file's own (but for the bits after the last pixel).
  const std::vector<uint8_t> joined = cli::joinRows(padded, header);
  check(joined.size() == bytes.size());
  for (size_t i = 0; i + 1 < joined.size(); ++i) check(joined[i] == bytes[i]);
}

// The PNG reader's own reading of the image data, taken where the reader takes it (8-bit, not
// interlaced, no tRNS), against libpng's rows: what it reads to the end, libpng reads too, to the
// same pixels.
void checkPlainPngData(const std::vector<uint8_t>& bytes) {
  const std::optional<std::vector<uint8_t>> rows = plain_png::rowsOf(bytes, kPixelLimit);
  if (!rows) return;
  const png_reference::Decoded reference = png_reference::decode(bytes, kPixelLimit);
  if (!reference.headerRead) return;  // refused before the image data, as the reader refuses it
  check(reference.ok);
  check(reference.rgba == *rows);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t choice = data[0];
  const std::vector<uint8_t> bytes(data + 1, data + size);
  try {
    if ((choice >> 4) % 4 != 3 && choice % 7 == 0) checkPlainPngData(bytes);
    if ((choice >> 4) % 4 == 3) {
      readHandset(choice, bytes);
    } else {
      readPicture(choice, bytes);
    }
  } catch (const cli::Failure& failure) {
    checkMessage(failure);
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
