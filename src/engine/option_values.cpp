/*
 * Converts option text into numbers, durations and dates, and offers small text helpers for
 * trimming, lower-casing and line breaks. Floating-point parsing goes through std::from_chars
 * after its own blank and sign handling, so results do not depend on the process locale. The
 * strict converters throw std::invalid_argument on bad text, and time parsing throws
 * FFmpegException. The cursor-based readers advance a pointer for callers that read several values
 * from one string.
 */
#include "engine/option_values.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "engine/ffmpeg_exception.h"
#include "media/entry_points.h"
#include "media/media_text.h"

namespace qiro {
namespace {

// Any byte up to and including space counts as blank, so tab, CR and LF are blanks. Bytes above
// 127 are not, because of the unsigned cast.
bool IsBlankChar(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

// Parses a double from [begin, end) after optional blanks and a sign, independent of the
// process locale (Qt sets one at start-up); `next` is where the number ended.
bool ParseDouble(const char* begin, const char* end, double& value, const char*& next) {
  const char* at = begin;
  while (at != end && IsBlankChar(*at))
    ++at;
  bool negative = false;
  if (at != end && (*at == '+' || *at == '-')) {
    negative = *at == '-';
    ++at;
    // A second sign is refused: from_chars accepts a '-' of its own, so "+-5" would otherwise
    // parse as -5.
    if (at != end && (*at == '+' || *at == '-'))
      return false;
  }
  const std::from_chars_result result = std::from_chars(at, end, value);
  if (result.ec == std::errc::invalid_argument)
    return false;
  // Out-of-range text such as "1e999" is refused rather than clamped.
  if (result.ec == std::errc::result_out_of_range)
    return false;
  if (negative)
    value = -value;
  next = result.ptr;
  return true;
}

}  // namespace

std::int64_t StrToInt64(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  // Base 10 only. strtoll skips leading blanks, but a trailing blank, as in "12 ", fails because
  // *end is not the terminator.
  const long long value = std::strtoll(begin, &end, 10);
  if (end == begin || *end != '\0' || errno == ERANGE)
    throw std::invalid_argument("'" + text + "' is not a valid integer value");
  return value;
}

double StrToFloat(const std::string& text) {
  double value = 0;
  const char* next = nullptr;
  const char* end = text.data() + text.size();
  if (!ParseDouble(text.data(), end, value, next))
    throw std::invalid_argument("'" + text + "' is not a valid floating point value");
  // Trailing blanks are allowed. Any other trailing character, or a non-finite result such as
  // "inf", is refused.
  while (next != end && IsBlankChar(*next))
    ++next;
  if (next != end || !std::isfinite(value))
    throw std::invalid_argument("'" + text + "' is not a valid floating point value");
  return value;
}

double StrToFloatDef(const std::string& text, double fallback) {
  try {
    return StrToFloat(text);
  } catch (const std::invalid_argument&) {
    return fallback;
  }
}

namespace {

std::int64_t ParseTime(const char* kind, bool duration, const std::string& name,
                       const std::string& value) {
  std::int64_t microseconds = 0;
  // av_parse_time gives microseconds. With the duration flag, "1:30" reads as minutes and seconds
  // and gives 90000000; without it, the text is read as a date.
  if (lib::av_parse_time(&microseconds, value.c_str(), duration ? 1 : 0) < 0) {
    throw FFmpegException(
        Format("Invalid %s specification for %s: %s", kind, name.c_str(), value.c_str()));
  }
  return microseconds;
}

}  // namespace

std::int64_t ParseDuration(const std::string& name, const std::string& value) {
  return ParseTime("duration", true, name, value);
}

std::int64_t ParseDate(const std::string& name, const std::string& value) {
  return ParseTime("date", false, name, value);
}

int ReadInt(const char*& at) {
  char* end = nullptr;
  // Base 0 lets the text choose, so "0x10" reads as 16 and "010" as 8. Values beyond int are
  // clamped, not reported. With no digits, end stays at `at`, so the result is 0 and the cursor
  // does not move.
  const long value = std::strtol(at, &end, 0);
  at = end;
  return int(std::clamp<long>(value, INT_MIN, INT_MAX));
}

double ReadDouble(const char*& at) {
  double value = 0;
  const char* next = nullptr;
  // On failure, 0 is returned and `at` stays where it was.
  if (!ParseDouble(at, at + std::strlen(at), value, next))
    return 0;
  at = next;
  return value;
}

std::string Trim(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && IsBlankChar(text[first]))
    ++first;
  std::size_t last = text.size();
  while (last > first && IsBlankChar(text[last - 1]))
    --last;
  return std::string(text.substr(first, last - first));
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  }
  return lower;
}

bool SameText(std::string_view a, std::string_view b) {
  // Sizes are compared first, so strings that cannot match are never lower-cased; only ASCII
  // letters are folded.
  return a.size() == b.size() && LowerCase(a) == LowerCase(b);
}

std::string NormaliseLineBreaks(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone CR and a CR LF pair each become one line feed; e.g. "a\r\nb\rc" gives "a\nb\nc".
    if (text[i] == '\r') {
      result += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

}  // namespace qiro
