#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qiro {

// A value list of a format profile as the output settings dialog offers it.
struct TValueList {
  bool enabled = false;            // false: the parameter does not apply ("null")
  std::vector<std::string> items;  // in order, not trimmed; may be empty while enabled
};

// Splits a profile list value: "null" does not apply; any other value is split at every ",",
// so a trailing comma gives a last empty item. An empty value gives an enabled empty list when
// `emptyIsChoice` (frame size, video bit rate and frame rate, where the user may type a
// value), and does not apply otherwise.
TValueList SplitValueList(std::string_view value, bool emptyIsChoice);

}  // namespace qiro
