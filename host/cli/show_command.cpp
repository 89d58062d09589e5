// lorq show: each picture drawn in the terminal, two pixels a character cell, after a line that
// names it. A picture wider than the terminal is scaled down to its width; the others, the
// handset sizes among them, are drawn at one pixel per column.
#include <unistd.h>

#include "host/cli/commands.h"
#include "host/cli/output_file.h"
#include "host/cli/picture_ops.h"
#include "host/cli/read_input.h"
#include "host/cli/terminal_picture.h"
#include "host/picture/pipeline.h"

namespace cli {

std::string pictureForTerminal(Picture picture, uint32_t columns, bool colour) {
  // On white, and no wider than the terminal: the preparation's steps that keep colour.
  picture::Settings settings;
  settings.twoColours = false;
  settings.background = picture::Rgb{255, 255, 255};
  std::string note;
  if (picture.width > columns) {
    settings.geometry = picture::Geometry::fit;
    settings.box = {columns, picture.height};
  }
  const Picture shown = pictureOf(picture::prepare(viewOf(picture), settings).image);
  if (shown.width != picture.width) {
    note = " (shown at " + std::to_string(shown.width) + " x " + std::to_string(shown.height) + ")";
  }
  return note + "\n" + drawPicture(shown, colour);
}

ExitStatus runShow(const FilterSession& filter, const ShowRequest& request) {
  ExitStatus status = ExitStatus::success;
  const bool colour = terminalTakesColour(STDOUT_FILENO);
  const uint32_t columns = request.width != 0 ? request.width : terminalColumns(STDOUT_FILENO);
  bool first = true;
  for (const std::string& file : request.files) {
    const InputSource input(file);
    const bool goOn = runForFile(input.displayName, &status, [&] {
      DecodedInput decoded = readInput(filter, input, request.read);
      const InputFacts& facts = decoded.facts;
      std::string text = first ? "" : "\n";
      text += input.displayName + ": " + facts.formatName + ", " + std::to_string(facts.width) + " x " +
              std::to_string(facts.height);
      text += pictureForTerminal(std::move(decoded.picture), columns, colour);
      writeStandardOutput(std::vector<uint8_t>(text.begin(), text.end()));
      first = false;
    });
    if (!goOn) break;
  }
  return status;
}

}  // namespace cli
