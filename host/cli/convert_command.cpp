// lorq convert: picture in, handset format or PNG out. Every output goes through an OutputFile, so
// it appears only when its conversion succeeded.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>
#include <utility>

#include "host/cli/commands.h"
#include "host/cli/handset_header.h"
#include "host/cli/interrupt.h"
#include "host/cli/output_file.h"
#include "host/cli/picture_ops.h"
#include "host/cli/png_writer.h"
#include "host/cli/progress_bar.h"
#include "host/cli/read_input.h"
#include "host/cli/stop_guard.h"
#include "host/cli/terminal_picture.h"
#include "host/picture/pipeline.h"
#include "interface/result_codes.h"

namespace cli {
namespace {

// What it writes: a one-bit format through the filter, or PNG.
struct OutputPlan {
  uint32_t monoFormat = 0;  // 0: PNG
  bool pbm = false;         // the filter's WBMP rows as a PBM
};

struct Job {
  std::string input;
  std::string output;
};

// The output format a name stands for: 0 for PNG, the filter's format for the handset ones, 1 for
// PBM, or -1 for none lorq writes.
constexpr int64_t kPbm = 1;
int64_t outputFormatNamed(const FilterSession& filter, const std::string& name) {
  if (name == "png") return 0;
  if (name == "pbm") return kPbm;
  const uint32_t format = filter.formatNamed(name);
  return format != 0 ? int64_t(format) : -1;
}

OutputPlan planFor(int64_t format) {
  if (format == kPbm) return {WBM, true};
  return {uint32_t(format), false};
}

OutputPlan planOutput(const FilterSession& filter, const ConvertRequest& request, const std::string& output) {
  const std::string extension = output == "-" ? "" : extensionOf(output);
  if (output == "-" && isatty(STDOUT_FILENO) == 1) {
    throw Failure(ExitStatus::usage, "standard output is a terminal: send the picture to a file or a pipe");
  }
  if (request.to.empty()) {
    if (output == "-") throw Failure(ExitStatus::usage, "standard output needs --to otb, wbmp, png or pbm");
    const int64_t format = outputFormatNamed(filter, extension);
    if (format < 0) {
      throw Failure(ExitStatus::unsupported,
                    output +
                        ": lorq writes OTB (.otb, .gsm), WBMP (.wbmp, .wbm), PNG (.png) or PBM "
                        "(.pbm); name one with --to");
    }
    return planFor(format);
  }
  const int64_t format = outputFormatNamed(filter, request.to);
  if (format < 0) throw Failure(ExitStatus::usage, "--to takes otb, wbmp, png or pbm, not '" + request.to + "'");
  // An output named as another format would mislead whoever opens it by its name.
  const int64_t named = outputFormatNamed(filter, extension);
  if (named >= 0 && named != format) {
    throw Failure(ExitStatus::usage, output + ": its name says ." + extension + " but --to says " + request.to +
                                         " (rename the output, or leave out --to)");
  }
  return planFor(format);
}

void checkPlan(const ConvertRequest& request, const OutputPlan& plan) {
  if (plan.monoFormat != 0 && request.scale != 1) throw Failure(ExitStatus::usage, "--scale is for PNG output");
  if (plan.monoFormat != OTA && request.otbRows != OtbRows::padded) {
    throw Failure(ExitStatus::usage, "--otb-rows is for OTB output");
  }
}

void stopIfInterrupted(const std::string& name) {
  if (interrupted()) throw Failure(ExitStatus::stopped, name + ": stopped");
}

picture::Method methodOf(DitherChoice choice) {
  switch (choice) {
    case DitherChoice::automatic: return picture::Method::automatic;
    case DitherChoice::fs: return picture::Method::floydSteinberg;
    case DitherChoice::atkinson: return picture::Method::atkinson;
    case DitherChoice::ordered: return picture::Method::ordered;
    case DitherChoice::none: break;
  }
  return picture::Method::none;
}

// The preparation's settings for this conversion. A handset output is always put on a background
// (white unless --background names another); a PNG output keeps its transparency unless one is
// named.
picture::Settings settingsFor(const ConvertRequest& request, const OutputPlan& out) {
  picture::Settings settings;
  if (request.fit) {
    settings.geometry = picture::Geometry::fit;
    settings.box = request.fitBox;
  } else if (request.canvas) {
    settings.geometry = picture::Geometry::canvas;
    settings.box = request.canvasBox;
    settings.crop = request.crop;
  }
  settings.twoColours = out.monoFormat != 0;
  settings.background = request.background;
  if (settings.twoColours && !settings.background) settings.background = picture::Rgb{255, 255, 255};
  settings.method = methodOf(request.dither);
  settings.thresholdPercent = request.thresholdPercent;
  settings.normalize = request.normalize;
  settings.invert = request.invert;
  return settings;
}

// A picture ready to write; for a handset output, whether the filter dithers it on save.
struct Prepared {
  Picture picture;
  bool filterDithers = false;
};

// A picture loaded from OTB or WBMP, written to one of them neither scaled nor toned nor given
// another threshold or dithering: the filter saves its two colours as they are, which is what the
// preparation would make of them (its threshold falls between them), without going over every
// pixel of a large picture three times.
bool keepsItsTwoColours(const picture::Settings& settings, const InputFacts& in) {
  const bool threshold = settings.method == picture::Method::automatic || settings.method == picture::Method::none;
  return in.monoFormat != 0 && settings.twoColours && settings.geometry == picture::Geometry::asIs && threshold &&
         !settings.thresholdPercent && !settings.normalize && !settings.invert;
}

// The picture prepared for the output (host/picture). A picture loaded from OTB or WBMP is
// inverted by swapping its two colours, exactly; a PNG output that changes nothing is the picture
// as it was read. One the decoder reduced goes on from where it left it.
Prepared prepare(DecodedInput decoded, const picture::Settings& preparation, const std::string& name) {
  Picture& picture = decoded.picture;
  const InputFacts& in = decoded.facts;
  picture::Settings settings = preparation;
  if (settings.invert && in.monoFormat != 0) {
    const FormatColours colours = coloursOf(in.monoFormat);
    swapColours(picture, colours.ink, colours.paper);
    settings.invert = false;
  }
  const bool unchanged =
      !settings.twoColours && settings.geometry == picture::Geometry::asIs && !settings.invert && !settings.background;
  if (unchanged || keepsItsTwoColours(settings, in)) return {std::move(picture), false};
  const uint64_t boxPixels =
      settings.geometry == picture::Geometry::asIs ? 0 : uint64_t(settings.box.width) * settings.box.height;
  guardWorkOf(std::max(uint64_t(picture.pixelCount()), boxPixels));
  const BusyStep preparing(name, settings.geometry == picture::Geometry::asIs ? "preparing" : "scaling");
  picture::Placed placed = decoded.shrunk ? picture::place(viewOf(picture), *decoded.shrunk, settings)
                                          : picture::place(viewOf(picture), settings);
  picture = Picture();  // the source's memory goes before the finished picture's is taken
  const picture::Prepared prepared = picture::finish(std::move(placed), settings);
  return {pictureOf(prepared.image), prepared.filterDithers};
}

// The PNG of the picture, each pixel a factor x factor block; an enlargement is held to what a
// 4 GiB RGBA picture would be.
std::vector<uint8_t> pngOf(const Picture& picture, uint32_t factor, const std::string& name) {
  if (factor == 1) {
    guardWorkOf(picture.pixelCount());
    return encodePng(picture, 1, name);
  }
  const uint64_t bytes = uint64_t(picture.width) * factor * picture.height * factor * 4;
  if (bytes > (uint64_t(1) << 32))
    throw Failure(ExitStatus::unsupported, name + ": too large to scale by " + std::to_string(factor));
  guardWorkOf(bytes / 4);
  return encodePng(picture, factor, name);
}

// OTB keeps its sizes in 16 bits.
void checkFitsFormat(const Picture& picture, const OutputPlan& plan, const std::string& name) {
  constexpr uint32_t kLargestOtbSide = 65535;
  if (plan.monoFormat != OTA || (picture.width <= kLargestOtbSide && picture.height <= kLargestOtbSide)) return;
  throw Failure(ExitStatus::unsupported, name + ": OTB holds at most 65535 x 65535 pixels and the picture is " +
                                             std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                                             " (make it smaller with --fit, or write WBMP)");
}

// The form of a handset file as it is written: with --otb-rows continuous, the rows the filter
// wrote padded joined into one stream of bits; for PBM, the WBMP rows with their bits flipped.
std::vector<uint8_t> finalForm(const std::vector<uint8_t>& saved, const ConvertRequest& request, const OutputPlan& plan,
                               const std::string& name) {
  if (plan.pbm) return pbmFromWbmp(saved, readHandsetHeader(saved, HandsetFormat::wbmp, name));
  if (request.otbRows != OtbRows::continuous) return saved;
  return joinRows(saved, readHandsetHeader(saved, HandsetFormat::otb, name));
}

// A small file is saved to memory and written through the temporary file's own descriptor: the
// filter would open the file again by its name, which truncates it and costs more than the copy.
// A failed write says what the filter says of one.
constexpr uint64_t kLargestPictureSavedInMemory = uint64_t(1) << 20;  // a file of at most 128 KB

void saveThroughMemory(const FilterSession& filter, const Picture& picture, uint32_t formatId,
                       const SaveSettings& settings, OutputFile* file, const std::string& name) {
  const std::vector<uint8_t> bytes = filter.save(picture, formatId, settings, "", name);
  if (file->writeTemporary(bytes) != 0) throw resultFailure(name, WERR, filter.displayName(formatId));
}

// Writes the output. Answers, for --show, the handset file as the filter saved it (empty for PNG).
std::vector<uint8_t> writeOutput(const FilterSession& filter, const Prepared& prepared, const ConvertRequest& request,
                                 const OutputPlan& plan, const std::string& output) {
  const Picture& picture = prepared.picture;
  const bool toStandardOutput = output == "-";
  const std::string name = toStandardOutput ? "standard output" : output;
  checkFitsFormat(picture, plan, name);
  std::vector<uint8_t> saved, bytes;
  if (plan.monoFormat != 0) {
    const SaveSettings settings{prepared.filterDithers};
    if (!toStandardOutput && request.otbRows == OtbRows::padded && !plan.pbm && !request.show) {
      OutputFile file(output);
      if (file.isTemporary() && picture.pixelCount() <= kLargestPictureSavedInMemory) {
        saveThroughMemory(filter, picture, plan.monoFormat, settings, &file, name);
      } else {
        filter.save(picture, plan.monoFormat, settings, file.writePath(), name);  // the filter writes the file
      }
      file.commit();
      return saved;
    }
    saved = filter.save(picture, plan.monoFormat, settings, "", name);
    bytes = finalForm(saved, request, plan, name);
  } else {
    bytes = pngOf(picture, request.scale, name);
  }
  stopIfInterrupted(name);
  if (toStandardOutput) {
    writeStandardOutput(bytes);
    return saved;
  }
  OutputFile file(output);
  file.write(bytes);
  file.commit();
  return saved;
}

// --show: the result as it was written, on standard error (standard output may carry the file).
void showResult(const FilterSession& filter, const Picture& picture, const OutputPlan& plan,
                const std::vector<uint8_t>& saved, const std::string& output) {
  const std::string name = output == "-" ? "standard output" : output;
  Picture shown =
      plan.monoFormat != 0 ? filter.load(saved, plan.monoFormat, name) : Picture(picture.width, picture.height);
  if (plan.monoFormat == 0) std::memcpy(shown.rgba.data(), picture.rgba.data(), picture.rgba.size());
  // The size is read before the picture is handed on: the operands of + have no order.
  const std::string size = std::to_string(shown.width) + " x " + std::to_string(shown.height);
  const std::string text =
      name + ": " + size +
      pictureForTerminal(std::move(shown), terminalColumns(STDERR_FILENO), terminalTakesColour(STDERR_FILENO));
  std::fputs(text.c_str(), stderr);
}

// Says so when an animation has frames that the conversion leaves out.
void warnOfDroppedFrames(const InputSource& input, const ConvertRequest& request, const InputFacts& facts) {
  if (facts.frames < 2 || request.read.frame >= 0 || input.frame >= 0) return;
  std::fprintf(stderr, "lorq: %s: warning: frame 0 of %u read, the others left out (choose one with --frame N)\n",
               input.displayName.c_str(), facts.frames);
}

void convertOne(const FilterSession& filter, const ConvertRequest& request, const Job& job) {
  const InputSource input(job.input);
  const OutputPlan out = planOutput(filter, request, job.output);
  checkPlan(request, out);
  const picture::Settings settings = settingsFor(request, out);
  DecodedInput decoded = readInput(filter, input, request.read, &settings);
  warnOfDroppedFrames(input, request, decoded.facts);
  stopIfInterrupted(input.displayName);
  const Prepared prepared = prepare(std::move(decoded), settings, input.displayName);
  stopIfInterrupted(input.displayName);
  const std::vector<uint8_t> saved = writeOutput(filter, prepared, request, out, job.output);
  if (request.show) showResult(filter, prepared.picture, out, saved, job.output);
}

std::vector<Job> jobsOf(const ConvertRequest& request) {
  if (request.outputDir.empty()) return {{request.inputs.front(), request.output}};
  std::vector<Job> jobs;
  std::set<std::string> outputs;
  for (const std::string& input : request.inputs) {
    if (input == "-") throw Failure(ExitStatus::usage, "standard input needs an output name: lorq convert - OUT");
    const std::string output = pathInFolder(request.outputDir, stemOf(input) + "." + request.to);
    if (!outputs.insert(output).second) throw Failure(ExitStatus::usage, "two inputs would both write " + output);
    jobs.push_back({input, output});
  }
  return jobs;
}

// Converts one job; answers its failure's status (success when it worked), and whether the run
// goes on.
ExitStatus runJob(const FilterSession& filter, const ConvertRequest& request, const Job& job, bool* goOn) {
  ExitStatus status = ExitStatus::success;
  *goOn = runForFile(job.input, &status, [&] { convertOne(filter, request, job); });
  return status;
}

// -j N: the jobs shared out to N threads, each taking the next job not yet taken; the status is
// that of the first failed job in the order given.
ExitStatus runJobsAtOnce(const FilterSession& filter, const ConvertRequest& request, const std::vector<Job>& jobs) {
  std::vector<ExitStatus> statuses(jobs.size(), ExitStatus::success);
  std::atomic<size_t> next{0};
  std::atomic<bool> goOn{true};
  const auto work = [&]() {
    for (size_t i; goOn && (i = next++) < jobs.size();) {
      bool more = true;
      statuses[i] = runJob(filter, request, jobs[i], &more);
      if (!more) goOn = false;
    }
  };
  std::vector<std::thread> threads;
  const size_t count = std::min<size_t>(request.jobs, jobs.size());
  for (size_t t = 1; t < count; ++t) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();
  for (const ExitStatus status : statuses) {
    if (status == ExitStatus::closedPipe || status == ExitStatus::stopped) return status;
  }
  for (const ExitStatus status : statuses) {
    if (status != ExitStatus::success) return status;
  }
  return ExitStatus::success;
}

}  // namespace

ExitStatus runConvert(const FilterSession& filter, const ConvertRequest& request) {
  const std::vector<Job> jobs = jobsOf(request);
  if (!request.outputDir.empty()) makeFolders(request.outputDir);
  if (request.jobs > 1 && jobs.size() > 1) {
    allowProgressBars(false);
    return runJobsAtOnce(filter, request, jobs);
  }
  ExitStatus status = ExitStatus::success;
  for (const Job& job : jobs) {
    bool goOn = true;
    const ExitStatus failed = runJob(filter, request, job, &goOn);
    if (status == ExitStatus::success || failed == ExitStatus::closedPipe) status = failed;
    if (!goOn) break;
  }
  return status;
}

}  // namespace cli
