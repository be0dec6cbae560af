#include "cli/convert_args.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace qiro {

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
    "      --jobs N            convert up to N files at a time (default 1)\n"
    "      --list-formats      the format codes and names, by group\n"
    "      --info FILE         the file's information text, then exit\n"
    "  -q, --quiet / -v, --verbose (library log lines)\n"
    "      --version\n"
    "  --                      the end of the options: what follows are files\n";

namespace {

const char* const kParams[] = {"paraVideoSize",    "paraVideoBitRate", "paraFrameRate",
                               "paraVideoEncoder", "paraAudioEncoder", "paraSampleRate",
                               "paraChannel",      "paraAudioBitRate", "paraVolume"};

int WholeNumber(const std::string& text, const std::string& option) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 0 || value > 1000000)
    throw std::invalid_argument(option + ": '" + text + "' is not a whole number");
  return int(value);
}

std::int64_t Seconds(const std::string& text, const std::string& option) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(value >= 0) || value > 1e7)
    throw std::invalid_argument(option + ": '" + text + "' is not a number of seconds");
  return std::llround(value * 1000000);
}

}  // namespace

TConvertArgs ParseConvertArgs(const std::vector<std::string>& arguments) {
  TConvertArgs args;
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
      if (equals == std::string::npos || !known)
        throw std::invalid_argument("--param: '" + pair + "' is not KEY=VALUE of a known choice");
      args.params.emplace_back(key, pair.substr(equals + 1));
    } else if (argument == "--trim") {
      const std::string& trim = value();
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
        margins.push_back(WholeNumber(crop.substr(start, comma - start), argument));
        if (comma == std::string::npos)
          break;
        start = comma + 1;
      }
      if (margins.size() != 4)
        throw std::invalid_argument("--crop needs four margins: T,L,B,R");
      args.crop = margins;
    } else if (argument == "--jobs") {
      args.jobs = WholeNumber(value(), argument);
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
  if (!args.help && !args.version && !args.listFormats && !args.info && args.files.empty())
    throw std::invalid_argument("no file to convert");
  return args;
}

}  // namespace qiro
