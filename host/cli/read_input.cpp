/*
 * Turns one input into pixels and the facts about them. The bytes are read first and their format
 * chosen, which splits the path in two: handset files have their header checked here and are
 * decoded by the filter session, while the others go to a decoder that shares a DecodeContext with
 * this code. That context carries the limits and the wanted frame in, and the format, depth, frame
 * and shrink details back out.
 */
#include "host/cli/read_input.h"

#include <utility>

#include "host/cli/exit_status.h"
#include "host/cli/handset_header.h"
#include "host/cli/picture_reader.h"
#include "host/cli/stop_guard.h"
#include "interface/result_codes.h"

namespace cli {
namespace {

// A frame in the request, 0 included, wins over the one that came with the input; a negative one
// means none was requested.
int32_t frameWanted(const InputSource& input, const ReadRequest& request) {
  return request.frame >= 0 ? request.frame : input.frame;
}

DecodedInput readHandset(const FilterSession& filter, std::vector<uint8_t> bytes, InputFormat format,
                         const InputSource& input, const ReadRequest& request) {
  const std::string& name = input.displayName;
  const HandsetFormat handset = format == InputFormat::otb ? HandsetFormat::otb : HandsetFormat::wbmp;
  // The header's size is checked against the pixel limit before the filter is given the bytes.
  const HandsetHeader header = readHandsetHeader(bytes, handset, name);
  checkPixelLimit(name, header.width, header.height, request.maxPixels);
  guardWorkOf(uint64_t(header.width) * header.height);
  const int32_t frame = frameWanted(input, request);
  // Frame 0 and a negative frame both mean the single picture, so only 1 and above are refused.
  if (frame > 0) {
    throw Failure(ExitStatus::unsupported, name + ": " + inputFormatLabel(format) +
                                               " files hold one picture, there is no frame " + std::to_string(frame));
  }
  DecodedInput decoded;
  InputFacts& facts = decoded.facts;
  facts.format = format;
  facts.formatName = inputFormatLabel(format);
  // Taken before padRows replaces the bytes, so that it stays the size of the file as read.
  facts.fileSize = bytes.size();
  facts.continuousRows = header.rows == RowLayout::continuous;
  if (facts.continuousRows) bytes = padRows(bytes, header);
  facts.monoFormat = format == InputFormat::otb ? OTA : WBM;
  const FileFacts told = filter.readFacts(bytes, facts.monoFormat, name);
  decoded.picture = filter.load(bytes, facts.monoFormat, name);
  facts.width = decoded.picture.width;
  facts.height = decoded.picture.height;
  facts.depth = std::to_string(told.bitCount) + (told.bitCount == 1 ? " bit per pixel" : " bits per pixel");
  facts.description = told.description;
  return decoded;
}

// JPEG is decoded straight from the input's bytes; the other decoders read a vector of them.
Picture decodeByFormat(InputFormat format, const InputBytes& bytes, DecodeContext& context) {
  switch (format) {
    case InputFormat::png: return decodePng(bytes.view(), context);
    case InputFormat::jpeg: return decodeJpeg(bytes.view(), context);
    case InputFormat::gif: return decodeGif(bytes.copy(), context);
    case InputFormat::pnm: return decodePnm(bytes.copy(), context);
    case InputFormat::webp: return decodeWebp(bytes.copy(), context);
    case InputFormat::tiff: return decodeTiff(bytes.copy(), context);
    case InputFormat::bmp: return decodeBmp(bytes.copy(), context);
    default: break;
  }
  throw Failure(ExitStatus::unsupported,
                context.name() + ": " + inputFormatLabel(format) + " pictures are not supported by this build of lorq");
}

}  // namespace

DecodedInput readInput(const FilterSession& filter, const InputSource& input, const ReadRequest& request,
                       const picture::Settings* preparingFor) {
  const InputBytes bytes = input.readAll();
  // The dimensions are not known yet, so the byte count alone decides here whether the stop guard
  // starts.
  guardWorkOf(0, bytes.size());
  const InputFormat format = chooseInputFormat(request.from, bytes.view(), input.path, input.displayName);
  if (isHandsetFormat(format)) return readHandset(filter, bytes.copy(), format, input, request);
  DecodeContext context(input.displayName, request.maxPixels, frameWanted(input, request));
  // Has to come before decoding, since the decoder consults the context while it reads.
  context.readFor(preparingFor);
  DecodedInput decoded;
  decoded.picture = decodeByFormat(format, bytes, context);
  decoded.shrunk = context.shrunk();
  // A GIF may declare an empty screen and image; no output format can hold that.
  if (decoded.picture.width == 0 || decoded.picture.height == 0) {
    throw Failure(ExitStatus::notWellFormed, input.displayName + ": the picture has no pixels");
  }
  InputFacts& facts = decoded.facts;
  facts.format = format;
  // The decoder's own name for the format is preferred, as it can be more exact: a PNM input is
  // reported as PBM, PGM, PPM or PAM.
  facts.formatName = context.facts().format.empty() ? inputFormatLabel(format) : context.facts().format;
  // A picture reduced during decoding is smaller than its source, so the facts take the full size
  // from the shrink record instead of from the pixels held.
  facts.width = decoded.shrunk ? decoded.shrunk->full.width : decoded.picture.width;
  facts.height = decoded.shrunk ? decoded.shrunk->full.height : decoded.picture.height;
  facts.fileSize = bytes.size();
  facts.depth = context.facts().depth;
  facts.frames = context.facts().frames;
  facts.frame = context.facts().frame;
  return decoded;
}

}  // namespace cli
