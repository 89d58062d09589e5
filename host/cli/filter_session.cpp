#include "host/cli/filter_session.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>

#include "host/cli/exit_status.h"
#include "host/cli/interrupt.h"
#include "host/cli/progress_watch.h"
#include "host/cli/stop_guard.h"
#include "host/host_document.h"
#include "interface/format_info.h"
#include "interface/image_frame.h"
#include "interface/result_codes.h"
#include "interface/save_options.h"
#include "platform/pages.h"

namespace cli {
namespace {

constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kHandsetGreen{102, 204, 102, 255};

Failure missingExport(const std::string& modulePath, const char* name) {
  return Failure(ExitStatus::unsupported, modulePath + ": the filter module has no " + name);
}

// Memory input: the document's size field is 32 bits, and an empty block would select file I/O
// (an empty file never gets here: it is refused when read).
void useMemoryInput(host::HostDocument& document, const std::vector<uint8_t>& bytes, const std::string& name) {
  if (bytes.size() > UINT32_MAX) {
    throw Failure(ExitStatus::unsupported, name + ": files of more than 4 GiB cannot be handed to the filter");
  }
  if (bytes.empty()) throw Failure(ExitStatus::notWellFormed, name + ": the file is empty");
  document.setMemoryInput(bytes);
}

void checkResult(uint32_t result, const std::string& name, const std::string& format) {
  if (interrupted()) throw Failure(ExitStatus::stopped, name + ": stopped");
  if (result != RCOK) throw resultFailure(name, result, format);
}

// The filter loads into buffers it asks the host for; lorq gives it pages (platform/pages.h), the
// storage of its pictures, so that the loaded buffer becomes the picture as it is. The size is
// worked out as every host works it out.
extern "C" void* allocatePicturePages(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t) {
  const uint64_t bytes = (uint64_t(width) * height * bitsPerPixel + 7) / 8;
  if (bytes > SIZE_MAX) return nullptr;
  return platform::allocatePages(bytes ? size_t(bytes) : 1);
}

extern "C" void releasePicturePages(void* block) { platform::releasePages(block); }

// Takes a loaded frame's pixels over from the frame, which does not own them.
Picture takeLoadedPicture(host::HostDocument& document, const std::string& name) {
  if (document.frameCount() < 1)
    throw Failure(ExitStatus::internal, name + ": the filter answered success but added no frame");
  ImageFrame& frame = document.frame(document.frameCount() - 1);
  if (frame.bitCount != 32 || frame.pixels == nullptr) {
    throw Failure(ExitStatus::internal, name + ": the filter's frame is not a 32-bit picture");
  }
  const size_t size = size_t(frame.width) * frame.height * 4;
  Picture picture(frame.width, frame.height, PixelBytes::adopt(frame.pixels, size));
  frame.pixels = nullptr;
  return picture;
}

// A 32-bit frame over the picture's own pixels, which it never releases; the frame itself is the
// document's. The save only reads a 32-bit frame's pixels (its reduction puts the two-colour
// rows on new pages of its own), so the picture is not copied first. A picture without pixels
// keeps the page-allocated copy, whose failure is the message it has always given.
void addPictureFrame(host::HostDocument& document, const Picture& picture, const std::string& name) {
  const bool borrow = !picture.rgba.empty();
  std::unique_ptr<ImageFrame> frame(
      new ImageFrame(const_cast<uint8_t*>(picture.rgba.data()), picture.width, picture.height, !borrow));
  frame->ownsPixels = borrow ? 0 : 1;
  if (frame->pixels == nullptr) throw Failure(ExitStatus::outOfMemory, name + ": out of memory");
  document.addFrame(frame.get());
  static_cast<void>(frame.release());  // the document owns it now
}

uint32_t runSave(const host::FilterModule& module, const char* path, host::HostDocument& document, uint32_t formatId,
                 const SaveSettings& settings) {
  glib::OTASave otb;
  glib::WBMSave wbmp;
  glib::ImageSave& options = formatId == OTA ? static_cast<glib::ImageSave&>(otb) : wbmp;
  options.dither = settings.dither ? 1 : 0;
  options.treeDepth = 0;
  ProgressWatch watch;
  return module.saveImageData(path, &document.doc(), &options);
}

}  // namespace

FormatColours coloursOf(uint32_t formatId) {
  return formatId == OTA ? FormatColours{kBlack, kHandsetGreen} : FormatColours{kBlack, kWhite};
}

FilterSession::FilterSession(const std::string& modulePath) : modulePath_(modulePath) {
  std::string error;
  module_ = host::FilterModule::open(modulePath, &error);
  if (!module_)
    throw Failure(ExitStatus::missingFile, modulePath + ": the filter module could not be loaded (" + error + ")");
  registry_.reset(new host::FormatRegistry());
  const uint32_t result = registry_->registerFrom(*module_);
  if (result != RCOK) throw resultFailure(modulePath + ": registration", result);
  const std::vector<std::string> problems = registry_->sanityCheck();
  if (!problems.empty()) throw Failure(ExitStatus::internal, modulePath + ": registration: " + problems.front());
}

uint32_t FilterSession::formatNamed(const std::string& name) const {
  std::string wanted = name;
  for (char& c : wanted) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (uint32_t i = 0; i < registry_->count(); ++i) {
    const FormatEntry& entry = registry_->entry(i);
    const std::string extensions = entry.extensionList.c_str() ? entry.extensionList.c_str() : "";
    size_t start = 0;
    while (start <= extensions.size()) {
      const size_t end = std::min(extensions.find('\n', start), extensions.size());
      if (extensions.compare(start, end - start, wanted) == 0 && !wanted.empty()) return entry.hostFields[0];
      start = end + 1;
    }
  }
  return 0;
}

const FormatEntry* FilterSession::entryFor(uint32_t formatId) const {
  for (uint32_t i = 0; i < registry_->count(); ++i) {
    if (registry_->entry(i).hostFields[0] == formatId) return &registry_->entry(i);
  }
  return nullptr;
}

std::string FilterSession::displayName(uint32_t formatId) const {
  const FormatEntry* entry = entryFor(formatId);
  if (entry == nullptr || entry->extensionList.c_str() == nullptr) return "unknown";
  std::string name = entry->extensionList.c_str();
  name = name.substr(0, name.find('\n'));
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

FileFacts FilterSession::readFacts(const std::vector<uint8_t>& bytes, uint32_t formatId,
                                   const std::string& name) const {
  if (module_->getFileInfo == nullptr) throw missingExport(modulePath_, "GetFileInfo");
  host::HostDocument document(formatId);
  useMemoryInput(document, bytes, name);
  glib::PHNInfo* record = nullptr;
  const uint32_t result = module_->getFileInfo("", &document.doc(), &record);
  std::unique_ptr<glib::PHNInfo> owned(record);  // the host's from now on, whatever the result
  checkResult(result, name, displayName(formatId));
  if (!owned) throw Failure(ExitStatus::internal, name + ": the filter answered success but gave no record");
  return {owned->formatId, owned->width,    owned->height,
          owned->bitCount, owned->fileSize, owned->description ? owned->description : ""};
}

Picture FilterSession::load(const std::vector<uint8_t>& bytes, uint32_t formatId, const std::string& name) const {
  if (module_->loadImageData == nullptr) throw missingExport(modulePath_, "LoadImageData");
  host::HostDocument document(formatId);
  document->allocPixels = &allocatePicturePages;
  document->freePixels = &releasePicturePages;
  useMemoryInput(document, bytes, name);
  document.enableProgress();
  uint32_t result;
  {
    const BusyStep loading(name, nullptr);
    ProgressWatch watch;
    result = module_->loadImageData("", &document.doc());
  }
  checkResult(result, name, displayName(formatId));
  return takeLoadedPicture(document, name);
}

std::vector<uint8_t> FilterSession::save(const Picture& picture, uint32_t formatId, const SaveSettings& settings,
                                         const std::string& path, const std::string& name) const {
  if (module_->saveImageData == nullptr) throw missingExport(modulePath_, "SaveImageData");
  guardWorkOf(picture.pixelCount());
  host::HostDocument document(formatId);
  addPictureFrame(document, picture, name);
  document.enableProgress();
  if (path.empty()) document.setMemoryOutput(true);
  const BusyStep saving(name, nullptr);
  const uint32_t result = runSave(*module_, path.c_str(), document, formatId, settings);
  checkResult(result, name, displayName(formatId));
  return path.empty() ? document.memoryOutput() : std::vector<uint8_t>();
}

}  // namespace cli
