#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qiro {

// Conversions of option values. The strict ones raise std::invalid_argument with the text
// "'<value>' is not a valid ... value"; the engine reports that like any other exception.
std::int64_t StrToInt64(const std::string& text);
double StrToFloat(const std::string& text);
// The float at the start of `text` (blanks and a sign allowed), else `fallback`.
double StrToFloatDef(const std::string& text, double fallback);
// A flag option: false only for the exact value "0".
inline bool FlagValue(const std::string& text) {
  return text != "0";
}

// A duration ("90", "00:01:30.500") or date in microseconds; raises FFmpegException
// "Invalid <kind> specification for <name>: <value>" when the libraries reject it.
std::int64_t ParseDuration(const std::string& name, const std::string& value);
std::int64_t ParseDate(const std::string& name, const std::string& value);

// The number at `at` (strtol with base 0, limited to int; strtod without the locale's decimal
// separator); `at` moves past it and stays when there is none, which reads as 0.
int ReadInt(const char*& at);
double ReadDouble(const char*& at);

// Blanks and control characters at both ends removed.
std::string Trim(std::string_view text);
std::string LowerCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);
// "\r\n" and "\r" become "\n".
std::string NormaliseLineBreaks(std::string_view text);
// Lines separated by "\n"; a final line break does not start another line.
void ForEachLine(std::string_view text, const auto& visit) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    visit(text.substr(start, stop - start));
    start = stop + 1;
  }
}

}  // namespace qiro
