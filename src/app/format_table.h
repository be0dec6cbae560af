#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace qiro {

// The output formats the program offers, grouped by target device. A format's code is
// group index × 100 + entry index; it names the format's "formatInfo" sections.
struct TFormatGroup {
  std::string_view caption;
  std::span<const std::string_view> formats;  // display names in entry order
};

std::span<const TFormatGroup> FormatGroups();

struct TFormatEntry {
  int code;
  std::string_view name;
};

// Every format in picker order (group by group).
std::vector<TFormatEntry> FormatEntries();
// The display name of a format code; empty for a code that names no format.
std::string_view FormatNameOf(int code);

}  // namespace qiro
