// The functions the page's JavaScript calls (lorq-web.js): C linkage, plain numbers and pointers
// into the program's memory. Each answers RCOK or a failure code and never throws; the words of
// the last failure are kept for lorq_web_message.
#include <emscripten.h>

#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/web/page_session.h"
#include "interface/result_codes.h"

namespace {

std::unique_ptr<web::PageSession> session;
std::vector<uint8_t> input;  // the bytes of an OTB or WBMP file, written by the page
std::string message;
web::FileFacts facts;

template <typename Step>
uint32_t guarded(Step step) {
  try {
    if (!session) session.reset(new web::PageSession());
    step();
    message.clear();
    return RCOK;
  } catch (const web::Failure& failure) {
    message = failure.message;
    return failure.code;
  } catch (const std::bad_alloc&) {
    message = "there is not enough memory for this picture";
    return OMEM;
  } catch (const std::length_error&) {
    message = "the picture is too large to scale";
    return NSUP;
  } catch (...) {
    message = resultMeaning(IERR);
    return IERR;
  }
}

}  // namespace

extern "C" {

// Registers the formats; the other calls do it too when it has not been done.
EMSCRIPTEN_KEEPALIVE uint32_t lorq_web_start() {
  return guarded([] {});
}

EMSCRIPTEN_KEEPALIVE const char* lorq_web_message() { return message.c_str(); }

// The registered format named by this extension ("otb", "wbmp"), or 0.
EMSCRIPTEN_KEEPALIVE uint32_t lorq_web_format(const char* name) {
  uint32_t format = 0;
  guarded([&] { format = session->formatNamed(name); });
  return format;
}

// Room for size bytes of an OTB or WBMP file; none when there is no memory for them.
EMSCRIPTEN_KEEPALIVE uint8_t* lorq_web_input(uint32_t size) {
  uint8_t* bytes = nullptr;
  guarded([&] {
    input.assign(size, 0);
    bytes = input.data();
  });
  return bytes;
}

// GetFileInfo on the input; the answers stay until the next call.
EMSCRIPTEN_KEEPALIVE uint32_t lorq_web_info(uint32_t formatId) {
  return guarded([&] { facts = session->facts(input, formatId); });
}
EMSCRIPTEN_KEEPALIVE uint32_t lorq_web_info_width() { return facts.width; }
EMSCRIPTEN_KEEPALIVE uint32_t lorq_web_info_height() { return facts.height; }

// The input, read by the filter, becomes the source.
EMSCRIPTEN_KEEPALIVE uint32_t lorq_web_load(uint32_t formatId) {
  return guarded([&] { session->loadFileSource(input, formatId); });
}

// A new source of width x height RGBA pixels for the page to fill; none when there is no memory.
EMSCRIPTEN_KEEPALIVE uint8_t* lorq_web_source(uint32_t width, uint32_t height) {
  uint8_t* pixels = nullptr;
  guarded([&] { pixels = session->newPictureSource(width, height); });
  return pixels;
}

// The colour a --background value names, as 0xRRGGBB, or -1.
EMSCRIPTEN_KEEPALIVE int32_t lorq_web_colour(const char* name) { return web::PageSession::colourNamed(name); }

// Converts the source with the command's options (page_session.h: ConvertSettings, field for field).
EMSCRIPTEN_KEEPALIVE uint32_t lorq_web_convert(uint32_t formatId, int32_t geometry, uint32_t boxWidth,
                                               uint32_t boxHeight, int32_t crop, uint32_t background, int32_t method,
                                               int32_t threshold, int32_t normalize, int32_t invert) {
  return guarded([&] {
    web::ConvertSettings settings;
    settings.formatId = formatId;
    settings.geometry = web::Geometry(geometry);
    settings.boxWidth = boxWidth;
    settings.boxHeight = boxHeight;
    settings.crop = crop != 0;
    settings.background = background;
    settings.method = web::Method(method);
    settings.thresholdPercent = threshold;
    settings.normalize = normalize != 0;
    settings.invert = invert != 0;
    session->convert(settings);
  });
}

// The source as the page shows it: the pixels it was given, or an OTB or WBMP file as read.
EMSCRIPTEN_KEEPALIVE const uint8_t* lorq_web_source_pixels() {
  return session ? session->source().rgba.data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE uint32_t lorq_web_source_width() { return session ? session->source().width : 0; }
EMSCRIPTEN_KEEPALIVE uint32_t lorq_web_source_height() { return session ? session->source().height : 0; }

// The last conversion's file and its preview (RGBA, as the filter reads the file back).
EMSCRIPTEN_KEEPALIVE const uint8_t* lorq_web_output() { return session ? session->output().data() : nullptr; }
EMSCRIPTEN_KEEPALIVE uint32_t lorq_web_output_size() { return session ? uint32_t(session->output().size()) : 0; }
EMSCRIPTEN_KEEPALIVE const uint8_t* lorq_web_preview() { return session ? session->preview().rgba.data() : nullptr; }
EMSCRIPTEN_KEEPALIVE uint32_t lorq_web_preview_width() { return session ? session->preview().width : 0; }
EMSCRIPTEN_KEEPALIVE uint32_t lorq_web_preview_height() { return session ? session->preview().height : 0; }
// Whether --dither auto took the source for a drawing in the last conversion (0 when it did not decide).
EMSCRIPTEN_KEEPALIVE int32_t lorq_web_drawing() { return session && session->drawing() ? 1 : 0; }

}  // extern "C"
