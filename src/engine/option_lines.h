#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qiro {

// Free-form option text as (key, value) pairs: the text is trimmed, its line breaks and every
// "<CRLF>" become line feeds, and each line is cut at its first "=" (a line without one is a
// key with an empty value). Keys are lower-cased; values are kept as they are.
std::vector<std::pair<std::string, std::string>> SplitOptionLines(const std::string& text);

}  // namespace qiro
