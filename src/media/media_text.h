#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "media/library_headers.h"

namespace qiro {

// printf-style formatting into a string.
std::string FormatText(const char* format, va_list arguments);
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A decimal integer, or std::invalid_argument with "'<text>' is not a valid integer value".
int StrToInt(const std::string& text);

// "hh:mm:ss.zzz" (hours not limited to 24) or "N/A" for the libraries' no-time value; a
// negative time has one "-" in front.
std::string DurationToText(std::int64_t microseconds);
// Microseconds as "s.uuuuuu" seconds, a negative time with one "-" in front.
std::string SecondsToText(std::int64_t microseconds);
// "<prefix>: <message of the library error code>".
std::string ErrorToText(const std::string& prefix, int code);
std::string MediaTypeToText(int mediaType);
// A codec's short and long name, or what the stream's codec id and tag tell of it.
std::string CodecToText(AVCodecID id, std::uint32_t codecTag, bool encoder);
std::string CodecToText(const AVCodecParameters* parameters, bool encoder);
std::string CodecToText(const AVCodecContext* context, bool encoder);
std::string MetadataValue(const AVDictionary* metadata, const char* key,
                          const std::string& defaultValue);
std::string SizeToText(std::int64_t bytes);

// Returns `text` before the first `separator` (all of it when there is none). With `remove`,
// `text` keeps what follows the separator (nothing when there was none).
std::string SplitFirst(std::string& text, const std::string& separator, bool remove);

// Days since 30 Dec 1899 in local time, with the offset in force at that instant.
double UnixTimeToLocal(std::int64_t seconds);
// Formats such a date-time; "yyyy", "mm", "dd", "hh", "nn", "ss" and "zzz" are replaced.
std::string FormatDateTime(const std::string& format, double dateTime);
// Formats seconds since 1 Jan 1970 as local time, with the offset in force at that instant,
// without passing through a day fraction.
std::string FormatLocalTime(const std::string& format, std::int64_t seconds);

}  // namespace qiro
