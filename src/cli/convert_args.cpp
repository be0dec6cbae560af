/*
 * Turns the qiro-convert argument list into a TConvertArgs. Each value is checked as it is read,
 * and the first bad one throws std::invalid_argument with a message naming the option. A single
 * left-to-right pass takes each option's value from the next argument. Watermark options go to
 * TItemOptions, which attaches each one to the latest --text or --image before it. After the pass,
 * every watermark must have a position, and unless only help, version, the format list or file
 * information is asked for, at least one file is required.
 */
#include "cli/convert_args.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "app/item_picture.h"

namespace qiro {

// Keep this in step with the parsers below: the ranges listed here are the ones they enforce, and
// kParams holds the same nine keys.
const char kConvertUsage[] =
    "usage: qiro-convert [options] [--] FILE...\n"
    "  -f, --format CODE       output format code (default: the saved \"FormatCode\")\n"
    "  -o, --output-dir DIR    output folder (default: the saved \"OutPutDir\")\n"
    "      --zoom MODE         full | lbox | pan | center (default: the format's saved zoom)\n"
    "      --param KEY=VALUE   override one of the format's saved choices for this run\n"
    "                          (paraVideoSize, paraVideoBitRate, paraFrameRate,\n"
    "                          paraVideoEncoder, paraAudioEncoder, paraSampleRate, paraChannel,\n"
    "                          paraAudioBitRate, paraVolume); repeatable; not saved\n"
    "      --trim START[+LENGTH]  seconds, decimals allowed\n"
    "      --crop T,L,B,R      crop margins in source pixels\n"
    "      --brightness N      0..512 (255 neutral)     --contrast N    -100..100 (0 neutral)\n"
    "      --saturation N      0..512 (255 neutral)     --exposure N    -255..512 (0 neutral)\n"
    "      --text TEXT --text-at X,Y [--text-size WxH] [--text-back #RRGGBB]\n"
    "             [--text-font NAME:POINTS[:bold,italic,underline,strikeout][:#RRGGBB]]\n"
    "             [--text-opacity 0..255] [--text-window START-END]\n"
    "                          a text watermark; transparent without --text-back, the box\n"
    "                          fits the text without --text-size (default font 26 pt, blue)\n"
    "      --image FILE --image-at X,Y [--image-opacity 0..255] [--image-window START-END]\n"
    "                          a picture watermark (any picture format; PNG alpha honoured)\n"
    "                          Positions in source pixels, windows in whole seconds (both ends\n"
    "                          included); watermarks repeat, drawn in the order given, on\n"
    "                          every file\n"
    "      --jobs N            convert up to N files at a time (default 1)\n"
    "      --list-formats      the format codes and names, by group\n"
    "      --info FILE         the file's information text, then exit\n"
    "  -q, --quiet / -v, --verbose (library log lines)\n"
    "      --version\n"
    "  --                      the end of the options: what follows are files\n";

namespace {

// These are the only keys --param accepts. Any other key is refused rather than written into the
// format's settings section.
const char* const kParams[] = {"paraVideoSize",    "paraVideoBitRate", "paraFrameRate",
                               "paraVideoEncoder", "paraAudioEncoder", "paraSampleRate",
                               "paraChannel",      "paraAudioBitRate", "paraVolume"};

// strtol's end pointer must reach the terminator, so "12x" fails. The empty check is needed
// because an empty string would leave end on its terminator. Values outside 0..1000000 are
// refused, which also keeps the int conversion in range.
int WholeNumber(const std::string& text, const std::string& option) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 0 || value > 1000000)
    throw std::invalid_argument(option + ": '" + text + "' is not a whole number");
  return int(value);
}

// Seconds become rounded microseconds, so "1.5" gives 1500000. !(value >= 0) also refuses NaN, and
// the 1e7 cap keeps the product within int64.
std::int64_t Seconds(const std::string& text, const std::string& option) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(value >= 0) || value > 1e7)
    throw std::invalid_argument(option + ": '" + text + "' is not a number of seconds");
  return std::llround(value * 1000000);
}

// This works like WholeNumber but with inclusive bounds chosen by the caller, so a negative value
// such as a contrast of -5 passes.
int NumberIn(const std::string& text, const std::string& option, int low, int high) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < low || value > high) {
    throw std::invalid_argument(option + ": '" + text + "' is not a whole number from " +
                                std::to_string(low) + " to " + std::to_string(high));
  }
  return int(value);
}

// Two whole numbers with `separator` between them.
std::pair<int, int> NumberPair(const std::string& text, char separator, const std::string& option,
                               int low, int high, const char* form) {
  // The search starts at index 1, so a minus sign on the first number, as in "-20,30", is not
  // taken for the separator.
  const std::size_t at = text.find(separator, 1);
  if (at == std::string::npos)
    throw std::invalid_argument(option + ": '" + text + "' is not " + form);
  // Both halves go through NumberIn, so an extra separator ends up in the second half and fails
  // there: "1,2,3" is refused.
  return {NumberIn(text.substr(0, at), option, low, high),
          NumberIn(text.substr(at + 1), option, low, high)};
}

// Positions may lie partly outside the picture; sizes stay within what a frame can show.
constexpr int kPositionLimit = 100000;
constexpr int kBoxLimit = 16384;

// "#RRGGBB" as 0x00BBGGRR. Six hex digits and nothing else: the number reader alone would also
// take a sign, blanks or "0x".
std::uint32_t Colour(const std::string& text, const std::string& option) {
  const bool hex = text.size() == 7 && text[0] == '#' &&
                   std::all_of(text.begin() + 1, text.end(),
                               [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
  if (!hex)
    throw std::invalid_argument(option + ": '" + text + "' is not a colour #RRGGBB");
  const unsigned long rgb = std::strtoul(text.c_str() + 1, nullptr, 16);
  // Red moves to the low byte and blue to the third, so "#FF8000" gives 0x000080FF.
  return std::uint32_t(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

// "START-END" in whole seconds, both included.
void Window(const std::string& text, const std::string& option, TWmRec& item) {
  // Equal ends are allowed, so "5-5" shows the item during second 5 only.
  const auto [start, end] = NumberPair(text, '-', option, 0, INT_MAX, "START-END");
  if (end < start)
    throw std::invalid_argument(option + ": '" + text + "' ends before it starts");
  item.StartSec = start;
  item.EndSec = end;
}

// "NAME:POINTS[:STYLE,...][:#RRGGBB]".
TWmFont Font(const std::string& text, const std::string& option) {
  // Empty parts are kept, so "Arial:12:" has an empty third part, which the style check then
  // refuses.
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon - start));
    if (colon == std::string::npos)
      break;
    start = colon + 1;
  }
  // The name and point size are required. At most two more parts may follow, each either a colour
  // starting with # or a comma list of styles, in either order. A later colour replaces an earlier
  // one.
  if (parts.size() < 2 || parts.size() > 4)
    throw std::invalid_argument(option + ": '" + text +
                                "' is not NAME:POINTS[:STYLE,...][:#RRGGBB]");
  TWmFont font;
  font.Name = parts[0];
  font.Size = NumberIn(parts[1], option, 1, 500);
  for (std::size_t i = 2; i < parts.size(); ++i) {
    if (!parts[i].empty() && parts[i][0] == '#') {
      font.Color = Colour(parts[i], option);
      continue;
    }
    // Styles combine by OR, so repeating one, as in "bold,bold", changes nothing.
    std::size_t from = 0;
    for (;;) {
      const std::size_t comma = parts[i].find(',', from);
      const std::string style = parts[i].substr(from, comma - from);
      if (style == "bold")
        font.Style |= fsBold;
      else if (style == "italic")
        font.Style |= fsItalic;
      else if (style == "underline")
        font.Style |= fsUnderline;
      else if (style == "strikeout")
        font.Style |= fsStrikeOut;
      else
        throw std::invalid_argument(option + ": '" + style +
                                    "' is not bold, italic, underline or strikeout");
      if (comma == std::string::npos)
        break;
      from = comma + 1;
    }
  }
  return font;
}

// The watermark items of the command line, each option of an item applying to the last one
// of its kind.
class TItemOptions {
 public:
  // This keeps a reference to the caller's list, which must outlive this object.
  explicit TItemOptions(std::vector<TWmRec>& items) : items_(items) {}

  // Takes one of the options IsItemOption names.
  void Take(const std::string& option, const std::string& value) {
    // Each --text starts a new item that the later --text-* options modify. Until a --text-window
    // follows, it lasts to INT_MAX seconds.
    if (option == "--text") {
      if (value.empty())
        throw std::invalid_argument("--text needs a text");
      TWmRec item;
      item.Kind = wkText;
      item.Text = value;
      item.EndSec = INT_MAX;  // the whole file
      Add(item);
    } else if (option == "--text-at") {
      const auto [x, y] = NumberPair(value, ',', option, -kPositionLimit, kPositionLimit, "X,Y");
      Last(wkText, option).TextLeft = x;
      Last(wkText, option).TextTop = y;
      // placed_ is indexed like items_, so this marks the latest text item as positioned for
      // Check.
      placed_[lastText_] = true;
    } else if (option == "--text-size") {
      // Without this option the box keeps its default size, and the batch runner fits a box whose
      // width or height is 0 or less to its text.
      const auto [w, h] = NumberPair(value, 'x', option, 1, kBoxLimit, "WxH");
      Last(wkText, option).TextWidth = w;
      Last(wkText, option).TextHeight = h;
    } else if (option == "--text-font") {
      Last(wkText, option).Font = Font(value, option);
    } else if (option == "--text-back") {
      Last(wkText, option).BackColor = Colour(value, option);
      // HasBackColor is what makes the back colour count; without it the box is transparent.
      Last(wkText, option).HasBackColor = 1;
    } else if (option == "--text-opacity") {
      Last(wkText, option).TextOpacity = NumberIn(value, option, 0, 255);
    } else if (option == "--text-window") {
      Window(value, option, Last(wkText, option));
    } else if (option == "--image") {
      TWmRec item;
      item.Kind = wkImage;
      item.ImageFile = value;
      item.EndSec = INT_MAX;
      // Loading the picture now makes a missing or unreadable file fail during parsing, and its
      // pixel size becomes the item's size. A loader runtime_error is rethrown as
      // invalid_argument, like every other option error.
      try {
        const std::shared_ptr<const TItemPicture> picture = LoadItemPicture(value);
        item.ImageWidth = picture->pixels.Width();
        item.ImageHeight = picture->pixels.Height();
      } catch (const std::runtime_error& error) {
        throw std::invalid_argument(option + ": " + error.what());
      }
      Add(item);
    } else if (option == "--image-at") {
      const auto [x, y] = NumberPair(value, ',', option, -kPositionLimit, kPositionLimit, "X,Y");
      Last(wkImage, option).ImageLeft = x;
      Last(wkImage, option).ImageTop = y;
      placed_[lastImage_] = true;
    } else if (option == "--image-opacity") {
      Last(wkImage, option).ImageOpacity = NumberIn(value, option, 0, 255);
    } else if (option == "--image-window") {
      Window(value, option, Last(wkImage, option));
    }
  }

  // Every item has its place.
  void Check() const {
    // The first item without an --*-at position raises the error, naming its text or its file.
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (placed_[i])
        continue;
      const TWmRec& item = items_[i];
      throw std::invalid_argument(item.Kind == wkText
                                      ? "--text '" + item.Text + "' needs --text-at X,Y"
                                      : "--image '" + item.ImageFile + "' needs --image-at X,Y");
    }
  }

 private:
  // This keeps placed_ the same length as items_ and records the new index as the latest item of
  // its kind.
  void Add(const TWmRec& item) {
    items_.push_back(item);
    placed_.push_back(false);
    (item.Kind == wkText ? lastText_ : lastImage_) = items_.size() - 1;
  }
  // An item option that comes before any item of its kind is an error, for example --text-at
  // before --text.
  TWmRec& Last(int kind, const std::string& option) {
    const std::size_t index = kind == wkText ? lastText_ : lastImage_;
    if (index == kNone) {
      throw std::invalid_argument(option + " belongs to " +
                                  (kind == wkText ? "a --text" : "an --image") + " before it");
    }
    return items_[index];
  }

  static constexpr std::size_t kNone = std::size_t(-1);
  std::vector<TWmRec>& items_;
  std::vector<bool> placed_;
  std::size_t lastText_ = kNone;
  std::size_t lastImage_ = kNone;
};

// This must list exactly the names Take handles, since Take does nothing with any other option.
bool IsItemOption(const std::string& argument) {
  for (const char* option :
       {"--text", "--text-at", "--text-size", "--text-font", "--text-back", "--text-opacity",
        "--text-window", "--image", "--image-at", "--image-opacity", "--image-window"}) {
    if (argument == option)
      return true;
  }
  return false;
}

}  // namespace

// Options and files may be mixed in any order. Most options keep their last value when repeated,
// while --param and the watermark options accumulate.
TConvertArgs ParseConvertArgs(const std::vector<std::string>& arguments) {
  TConvertArgs args;
  TItemOptions items(args.watermarks);
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // After "--" every argument is a file, also one that begins with a dash.
    if (optionsEnded) {
      args.files.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    // Reads the next argument as this option's value and moves i past it, so a value that begins
    // with a dash, as in "--contrast -20", is not taken for an option.
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size())
        throw std::invalid_argument(argument + " needs a value");
      return arguments[++i];
    };
    if (argument == "-f" || argument == "--format") {
      args.formatCode = WholeNumber(value(), argument);
    } else if (argument == "-o" || argument == "--output-dir") {
      args.outputDir = value();
    } else if (argument == "--zoom") {
      const std::string& zoom = value();
      if (zoom != "full" && zoom != "lbox" && zoom != "pan" && zoom != "center")
        throw std::invalid_argument("--zoom: '" + zoom + "' is not full, lbox, pan or center");
      args.zoom = zoom;
    } else if (argument == "--param") {
      const std::string& pair = value();
      const std::size_t equals = pair.find('=');
      const std::string key = pair.substr(0, equals);
      bool known = false;
      for (const char* param : kParams)
        known = known || key == param;
      // A key without '=' fails. The value after the first '=' may be empty or may contain more
      // '='.
      if (equals == std::string::npos || !known)
        throw std::invalid_argument("--param: '" + pair + "' is not KEY=VALUE of a known choice");
      args.params.emplace_back(key, pair.substr(equals + 1));
    } else if (argument == "--trim") {
      const std::string& trim = value();
      // Without '+', only the start is set. "10.5+30" sets start 10500000 and length 30000000
      // microseconds.
      const std::size_t plus = trim.find('+');
      args.trimStart = Seconds(trim.substr(0, plus), argument);
      if (plus != std::string::npos)
        args.trimLength = Seconds(trim.substr(plus + 1), argument);
    } else if (argument == "--crop") {
      const std::string& crop = value();
      std::vector<int> margins;
      std::size_t start = 0;
      for (;;) {
        const std::size_t comma = crop.find(',', start);
        // Each piece must be a whole number, so an empty piece from ",," or a trailing comma fails
        // before the count is checked.
        margins.push_back(WholeNumber(crop.substr(start, comma - start), argument));
        if (comma == std::string::npos)
          break;
        start = comma + 1;
      }
      if (margins.size() != 4)
        throw std::invalid_argument("--crop needs four margins: T,L,B,R");
      args.crop = margins;
    } else if (argument == "--brightness") {
      args.brightness = NumberIn(value(), argument, 0, 512);
    } else if (argument == "--contrast") {
      args.contrast = NumberIn(value(), argument, -100, 100);
    } else if (argument == "--saturation") {
      args.saturation = NumberIn(value(), argument, 0, 512);
    } else if (argument == "--exposure") {
      args.exposure = NumberIn(value(), argument, -255, 512);
    } else if (IsItemOption(argument)) {
      items.Take(argument, value());
    } else if (argument == "--jobs") {
      args.jobs = WholeNumber(value(), argument);
      // 0 passes WholeNumber, so it is refused here.
      if (args.jobs < 1)
        throw std::invalid_argument("--jobs needs at least 1");
    } else if (argument == "--list-formats") {
      args.listFormats = true;
    } else if (argument == "--info") {
      args.info = value();
    } else if (argument == "-q" || argument == "--quiet") {
      args.quiet = true;
    } else if (argument == "-v" || argument == "--verbose") {
      args.verbose = true;
    } else if (argument == "--version") {
      args.version = true;
    } else if (argument == "-h" || argument == "--help") {
      args.help = true;
    } else if (!argument.empty() && argument[0] == '-' && argument != "-") {
      throw std::invalid_argument("unknown option " + argument);
    } else {
      args.files.push_back(argument);
    }
  }
  // The check waits until the whole list is read, because --text-at may come anywhere after its
  // --text.
  items.Check();
  // Help, version, the format list and --info need no file; anything else does.
  if (!args.help && !args.version && !args.listFormats && !args.info && args.files.empty())
    throw std::invalid_argument("no file to convert");
  return args;
}

}  // namespace qiro
