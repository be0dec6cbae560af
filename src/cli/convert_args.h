#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/watermark.h"

namespace qiro {

// The command line of the headless converter.
struct TConvertArgs {
  std::optional<int> formatCode;
  std::optional<std::string> outputDir;
  std::optional<std::string> zoom;
  std::vector<std::pair<std::string, std::string>> params;  // "paraVideoSize" ... overrides
  std::optional<std::int64_t> trimStart;                    // µs
  std::optional<std::int64_t> trimLength;                   // µs
  std::optional<std::vector<int>> crop;                     // top, left, bottom, right
  // Effects and watermarks for every file of the run; items are drawn in this order. A text
  // item's width and height are 0 when the box is to fit its text.
  std::optional<int> brightness;
  std::optional<int> contrast;
  std::optional<int> saturation;
  std::optional<int> exposure;
  std::vector<TWmRec> watermarks;
  int jobs = 1;
  bool listFormats = false;
  std::optional<std::string> info;
  bool quiet = false;
  bool verbose = false;
  bool version = false;
  bool help = false;
  std::vector<std::string> files;
};

// Parses the arguments (without the program name); throws std::invalid_argument with a message
// for the user when they make no sense.
TConvertArgs ParseConvertArgs(const std::vector<std::string>& arguments);

extern const char kConvertUsage[];

}  // namespace qiro
