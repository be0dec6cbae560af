/*
 * Splits a format profile's comma-separated list value into the items the output settings dialog
 * offers.
 */
#include "app/value_list.h"

namespace qiro {

TValueList SplitValueList(std::string_view value, bool emptyIsChoice) {
  TValueList list;
  if (value == "null")
    return list;
  if (value.empty()) {
    list.enabled = emptyIsChoice;
    return list;
  }
  list.enabled = true;
  for (;;) {
    const std::size_t comma = value.find(',');
    // With no comma left, substr takes the rest, so "a,,b," gives "a", "", "b", "".
    list.items.emplace_back(value.substr(0, comma));
    if (comma == std::string_view::npos)
      break;
    value.remove_prefix(comma + 1);
  }
  return list;
}

}  // namespace qiro
