#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qiro {

// Texts of the program are UTF-8; these count characters (code points), so that cutting a text
// never splits one. Continuation bytes belong to the character before them.
std::size_t Utf8Length(std::string_view text);
// The first / last `count` characters, or the whole text when it is shorter.
std::string Utf8Left(std::string_view text, std::size_t count);
std::string Utf8Right(std::string_view text, std::size_t count);

}  // namespace qiro
