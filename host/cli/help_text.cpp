/*
 * Holds the help texts as constant strings and picks one by topic. helpText compares the topic
 * with the command names and hands back a pointer to one of the three arrays, with the general
 * text for a topic it has no text for, so a caller gets something to print whatever it asks. The
 * arrays last as long as the program: the pointer stays valid, and the caller must not free it.
 * Nothing is built or filled in at run time.
 */
#include "host/cli/help_text.h"

namespace cli {
namespace {

// The compiler joins the adjacent literals into one string, so each line needs its own \n, and a
// comma between two of them would break the array. The last line ends in \n too, so the text is
// complete as it stands. The exit numbers are typed out here, not taken from ExitStatus: a change
// of those values has to be made in both places.
const char kGeneralHelp[] =
    "lorq - convert pictures to and from the handset formats OTB and WBMP\n"
    "\n"
    "Usage:\n"
    "  lorq info FILE...               what an OTB or WBMP file holds\n"
    "  lorq convert IN OUT             convert one picture\n"
    "  lorq convert --to FORMAT -o DIR IN...\n"
    "                                  convert several pictures into a folder\n"
    "  lorq help COMMAND | lorq COMMAND --help\n"
    "  lorq --version\n"
    "\n"
    "Reads PNG, JPEG, GIF, OTB (.otb, .gsm) and WBMP (.wbmp, .wbm); writes OTB, WBMP and PNG.\n"
    "In OTB a set bit is black; in WBMP a set bit is white. Handset sizes: 72x14 for operator\n"
    "logos, 72x28 for picture messages.\n"
    "\n"
    "Examples:\n"
    "  lorq convert logo.png logo.otb\n"
    "  lorq convert --fit 72x28 photo.jpg message.wbmp\n"
    "  lorq convert --scale 8 logo.otb preview.png\n"
    "  lorq info logo.otb message.wbmp\n"
    "\n"
    "Every command takes --filter PATH, the filter module to use. Without it lorq uses\n"
    "$LORQ_FILTER, else lorq.so in the folder of the lorq program.\n"
    "\n"
    "Exit status: 0 success, 1 internal error, 2 wrong command line, 3 missing file,\n"
    "4 not a well-formed file, 5 not supported, 6 out of memory, 7 write error, 130 stopped.\n";

// Standard input needs --format because '-' has no extension to take a format from. The option
// column is aligned by hand with spaces, so a longer option name means moving the descriptions of
// the whole list.
const char kInfoHelp[] =
    "Usage: lorq info [--format otb|wbmp] FILE...\n"
    "\n"
    "Prints, for each OTB or WBMP file, its format, width and height, bits per pixel, file\n"
    "size and description, one line per file. The format comes from the file's extension\n"
    "(.otb, .gsm, .wbmp, .wbm) unless --format names it. '-' reads standard input, which\n"
    "needs --format.\n"
    "\n"
    "Options:\n"
    "  --format otb|wbmp   read every FILE as this format\n"
    "  --filter PATH       the filter module to use\n"
    "\n"
    "Examples:\n"
    "  lorq info logo.otb\n"
    "  lorq info --format wbmp picture.bin\n"
    "  cat logo.otb | lorq info --format otb -\n";

// Shows both forms of the command: one IN and one OUT, or several inputs with --to and -o. As an
// example of the sizes it speaks of, --scale 8 on a 72 x 14 logo makes a PNG of 576 x 112 pixels.
const char kConvertHelp[] =
    "Usage: lorq convert [OPTIONS] IN OUT\n"
    "       lorq convert [OPTIONS] --to FORMAT -o DIR IN...\n"
    "\n"
    "Converts a PNG, JPEG, GIF, OTB or WBMP picture to OTB, WBMP or PNG, each format chosen\n"
    "by the file's extension unless --from or --to names it. '-' reads standard input or\n"
    "writes standard output; standard output needs --to, and an OTB or WBMP input on\n"
    "standard input needs --from (PNG, JPEG and GIF are recognised by their bytes). Of a GIF\n"
    "only the first image is read. With -o every IN becomes DIR/NAME.FORMAT. An output\n"
    "appears only when its conversion succeeded: after a failure or Ctrl-C no file is left\n"
    "behind and an existing file of that name is kept.\n"
    "\n"
    "Transparent parts are put on white before saving as OTB or WBMP, and the picture is\n"
    "brought down to two colours by the filter: in the file, black is a set bit in OTB and\n"
    "a clear bit in WBMP. A PNG made from OTB shows the handset look, black on green\n"
    "(102, 204, 102); from WBMP, black on white.\n"
    "\n"
    "Options:\n"
    "  --to otb|wbmp|png    the output format\n"
    "  --from otb|wbmp|png|jpeg|gif\n"
    "                       the input format\n"
    "  -o DIR               the folder for the outputs of several inputs (needs --to)\n"
    "  --dither auto|on|off dither while reducing to two colours; auto (the default)\n"
    "                       dithers only a picture of more than two colours, so a drawn\n"
    "                       two-colour logo keeps exactly its dark pixels set\n"
    "  --tree-depth N       depth of the filter's colour tree, 2 to 8 (0: automatic)\n"
    "  --fit WxH            scale down, keeping the proportions, to fit WxH, e.g. 72x14\n"
    "                       (operator logo) or 72x28 (picture message)\n"
    "  --invert             swap black and white (for OTB or WBMP input: set and clear)\n"
    "  --scale N            PNG output only: each pixel becomes an N x N block (1 to 64)\n"
    "  --filter PATH        the filter module to use\n"
    "\n"
    "Examples:\n"
    "  lorq convert logo.gif logo.otb\n"
    "  lorq convert --fit 72x14 --dither off drawing.png operator.otb\n"
    "  lorq convert --fit 72x28 photo.jpg message.wbmp\n"
    "  lorq convert --scale 8 operator.otb preview.png\n"
    "  lorq convert --to otb -o logos/ *.gif\n"
    "  curl -s https://example.org/logo.png | lorq convert --to otb - - > logo.otb\n";

}  // namespace

// Topics are matched exactly, case included: "info" gives kInfoHelp, while "Info", "" and an
// unknown word fall through to the general text. A new command with its own help needs a line here
// before the last return.
const char* helpText(const std::string& topic) {
  if (topic == "info") return kInfoHelp;
  if (topic == "convert") return kConvertHelp;
  return kGeneralHelp;
}

}  // namespace cli
