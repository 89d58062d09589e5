// lorq convert: picture in, handset format or PNG out. Every output goes through an OutputFile, so
// it appears only when its conversion succeeded.
#include <new>
#include <set>

#include "host/cli/commands.h"
#include "host/cli/interrupt.h"
#include "host/cli/output_file.h"
#include "host/cli/picture_ops.h"
#include "host/cli/picture_reader.h"
#include "host/cli/png_writer.h"
#include "interface/result_codes.h"

namespace cli {
namespace {

// What a conversion reads: a one-bit format through the filter, or a PNG, JPEG or GIF picture.
struct InputPlan {
  uint32_t monoFormat = 0;  // 0: a picture
};

// What it writes: a one-bit format through the filter, or PNG.
struct OutputPlan {
  uint32_t monoFormat = 0;  // 0: PNG
};

struct Job {
  std::string input;
  std::string output;
};

bool isPictureName(const std::string& name) {
  return name == "png" || name == "jpeg" || name == "jpg" || name == "gif";
}

InputPlan planInput(const FilterSession& filter, const ConvertRequest& request, const InputSource& input) {
  if (!request.from.empty()) {
    const uint32_t format = filter.formatNamed(request.from);
    if (format == 0 && !isPictureName(request.from)) {
      throw Failure(ExitStatus::usage, "--from takes otb, wbmp, png, jpeg or gif, not '" + request.from + "'");
    }
    return {format};
  }
  if (input.standardInput) return {0};
  return {filter.formatNamed(extensionOf(input.path))};
}

OutputPlan planOutput(const FilterSession& filter, const ConvertRequest& request, const std::string& output) {
  const std::string name = !request.to.empty() ? request.to : output == "-" ? "" : extensionOf(output);
  if (name.empty() && output == "-") throw Failure(ExitStatus::usage, "standard output needs --to otb, wbmp or png");
  OutputPlan plan{filter.formatNamed(name)};
  if (plan.monoFormat == 0 && name != "png") {
    if (!request.to.empty()) throw Failure(ExitStatus::usage, "--to takes otb, wbmp or png, not '" + request.to + "'");
    throw Failure(ExitStatus::unsupported, output + ": lorq writes OTB (.otb, .gsm), WBMP (.wbmp, .wbm) or PNG (.png)");
  }
  if (plan.monoFormat != 0 && request.scale != 1) throw Failure(ExitStatus::usage, "--scale is for PNG output");
  return plan;
}

void stopIfInterrupted(const std::string& name) {
  if (interrupted()) throw Failure(ExitStatus::stopped, name + ": stopped");
}

Picture readInput(const FilterSession& filter, const InputPlan& plan, const InputSource& input) {
  if (plan.monoFormat != 0) return filter.load(input, plan.monoFormat);
  const std::vector<uint8_t> bytes = input.readAll();
  stopIfInterrupted(input.displayName);
  return readPicture(bytes, input.displayName);
}

// Transparency, inversion and size. For a handset output the picture is put on white first, so
// that --invert flips the picture as it is seen (a transparent background ends set).
void prepare(Picture& picture, const ConvertRequest& request, const InputPlan& in, const OutputPlan& out) {
  if (out.monoFormat != 0) compositeOverWhite(picture);
  if (request.invert) {
    if (in.monoFormat != 0) {
      const FormatColours colours = coloursOf(in.monoFormat);
      swapColours(picture, colours.ink, colours.paper);
    } else {
      negate(picture);
    }
  }
  if (request.fit) fitWithin(picture, request.fitBox);
}

bool ditherFor(const ConvertRequest& request, const Picture& picture) {
  switch (request.dither) {
    case DitherChoice::on: return true;
    case DitherChoice::off: return false;
    case DitherChoice::automatic: break;
  }
  return hasMoreThanTwoColours(picture);
}

// The PNG of the picture, each pixel a factor x factor block; an enlargement is held to what a
// 4 GiB RGBA picture would be.
std::vector<uint8_t> pngOf(const Picture& picture, uint32_t factor, const std::string& name) {
  if (factor == 1) return encodePng(picture, 1, name);
  const uint64_t bytes = uint64_t(picture.width) * factor * picture.height * factor * 4;
  if (bytes > (uint64_t(1) << 32))
    throw Failure(ExitStatus::unsupported, name + ": too large to scale by " + std::to_string(factor));
  return encodePng(picture, factor, name);
}

void writeOutput(const FilterSession& filter, const Picture& picture, const ConvertRequest& request,
                 const OutputPlan& plan, const std::string& output) {
  const bool toStandardOutput = output == "-";
  const std::string name = toStandardOutput ? "standard output" : output;
  if (plan.monoFormat != 0) {
    const SaveSettings settings{ditherFor(request, picture), request.treeDepth};
    if (toStandardOutput) {
      writeStandardOutput(filter.save(picture, plan.monoFormat, settings, "", name));
      return;
    }
    OutputFile file(output);
    filter.save(picture, plan.monoFormat, settings, file.writePath(), name);
    file.commit();
    return;
  }
  const std::vector<uint8_t> png = pngOf(picture, request.scale, name);
  stopIfInterrupted(name);
  if (toStandardOutput) {
    writeStandardOutput(png);
    return;
  }
  OutputFile file(output);
  file.write(png);
  file.commit();
}

void convertOne(const FilterSession& filter, const ConvertRequest& request, const Job& job) {
  const InputSource input(job.input);
  const OutputPlan out = planOutput(filter, request, job.output);
  const InputPlan in = planInput(filter, request, input);
  Picture picture = readInput(filter, in, input);
  stopIfInterrupted(input.displayName);
  prepare(picture, request, in, out);
  stopIfInterrupted(input.displayName);
  writeOutput(filter, picture, request, out, job.output);
}

std::vector<Job> jobsOf(const ConvertRequest& request) {
  if (request.outputDir.empty()) return {{request.inputs.front(), request.output}};
  std::vector<Job> jobs;
  std::set<std::string> outputs;
  for (const std::string& input : request.inputs) {
    if (input == "-") throw Failure(ExitStatus::usage, "standard input needs an output name: lorq convert - OUT");
    const std::string output = request.outputDir + "/" + stemOf(input) + "." + request.to;
    if (!outputs.insert(output).second) throw Failure(ExitStatus::usage, "two inputs would both write " + output);
    jobs.push_back({input, output});
  }
  return jobs;
}

}  // namespace

ExitStatus runConvert(const FilterSession& filter, const ConvertRequest& request) {
  ExitStatus status = ExitStatus::success;
  for (const Job& job : jobsOf(request)) {
    try {
      convertOne(filter, request, job);
    } catch (const Failure& failure) {
      if (!noteFailure(failure, &status)) break;
    } catch (const std::bad_alloc&) {
      noteFailure(Failure(ExitStatus::outOfMemory, job.input + ": out of memory"), &status);
    }
  }
  return status;
}

}  // namespace cli
