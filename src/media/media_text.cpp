/*
 * Text helpers for the media layer: printf-style formatting into std::string, strict integer
 * parsing, duration and size rendering, and library error codes and codec identities turned into
 * messages. They also convert between Unix seconds, a day count counted from 30 Dec 1899, and
 * formatted date text. Most helpers build their output through Format, which measures the text
 * before writing it. Both date formatters share FormatParts, which substitutes tokens taken from a
 * broken-down time.
 */
#include "media/media_text.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <vector>

#include "media/entry_points.h"

namespace qiro {

std::string FormatText(const char* format, va_list arguments) {
  va_list copy;
  va_copy(copy, arguments);
  // The measuring pass uses a copy because vsnprintf consumes the va_list, and the original is
  // needed for the second pass; a format error (negative length) or an empty result gives an empty
  // string.
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0)
    return {};
  std::string text(std::size_t(length), '\0');
  // size + 1 lets vsnprintf write its terminator into the string's trailing null slot, so all
  // `length` characters fit.
  std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  return text;
}

std::string Format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text = FormatText(format, arguments);
  va_end(arguments);
  return text;
}

int StrToInt(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // Reset so that a leftover ERANGE is not mistaken for an overflow. "whole" needs at least one
  // digit and nothing after it: " 12" passes because strtol skips leading blanks, but "12 " fails.
  // Where long is 64 bits, "3000000000" parses but exceeds INT_MAX and throws.
  errno = 0;
  const long value = std::strtol(begin, &end, 10);
  const bool whole = end != begin && *end == '\0';
  if (!whole || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
    throw std::invalid_argument("'" + text + "' is not a valid integer value");
  }
  return int(value);
}

namespace {

// The sign goes in front of the whole text, never into a part of it.
const char* SignOf(std::int64_t value) {
  return value < 0 ? "-" : "";
}

unsigned long long MagnitudeOf(std::int64_t value) {
  // Subtracting in unsigned arithmetic avoids negating INT64_MIN as a signed value; -5 gives 5.
  return value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                   : static_cast<unsigned long long>(value);
}

}  // namespace

std::string DurationToText(std::int64_t us) {
  if (us == AV_NOPTS_VALUE)
    return "N/A";
  const unsigned long long magnitude = MagnitudeOf(us);
  // Example: 3723004005 us gives 1 hour, 62 % 60 = 2 minutes, 3723 % 60 = 3 seconds and 4005 /
  // 1000 = 4 ms, so the result is "01:02:03.004". Hours are not wrapped at 24, and the %.2
  // precision pads each part to at least two digits.
  return Format("%s%.2llu:%.2llu:%.2llu.%.3llu", SignOf(us), magnitude / 3600000000ULL,
                magnitude / 60000000ULL % 60, magnitude / 1000000ULL % 60,
                magnitude % 1000000ULL / 1000);
}

std::string SecondsToText(std::int64_t us) {
  const unsigned long long magnitude = MagnitudeOf(us);
  // Example: -1500000 gives "-1.500000".
  return Format("%s%llu.%.6llu", SignOf(us), magnitude / 1000000ULL, magnitude % 1000000ULL);
}

namespace {

struct TErrorText {
  int code;
  const char* text;
};

// Keyed by meaning on today's codes; the wording is the converter's own.
const TErrorText kErrorTexts[] = {
    {AVERROR_PATCHWELCOME, "Not yet implemented in FFmpeg"},
    {AVERROR_PROTOCOL_NOT_FOUND, "Unsupported network protocol"},
    {AVERROR_DEMUXER_NOT_FOUND, "Unknown format"},
    {AVERROR_MUXER_NOT_FOUND, "Unknown format"},
    {AVERROR(EILSEQ), "Unknown format"},
    {AVERROR(EDOM), "Number syntax expected in filename"},
    {AVERROR_EOF, "End of file"},
    {AVERROR_INVALIDDATA, "Invalid data found when processing input"},
    {AVERROR(EINVAL), "Invalid argument"},
    {AVERROR(ENOMEM), "Not enough memory"},
    {AVERROR(EIO), "I/O error"},
    {AVERROR(ENOENT), "No such file or directory"},
    {AVERROR(EACCES), "Permission denied"},
    {AVERROR(ENOSPC), "No space left on device"},
    {AVERROR(EAGAIN), "Resource temporarily unavailable, try again"},
    {AVERROR_DECODER_NOT_FOUND, "Decoder not found"},
    {AVERROR_ENCODER_NOT_FOUND, "Encoder not found"},
    {AVERROR_STREAM_NOT_FOUND, "Stream not found"},
    {AVERROR_OPTION_NOT_FOUND, "Option not found"},
    {AVERROR_EXIT, "Immediate exit requested"},
    {AVERROR_EXTERNAL, "Generic error in an external library"},
    {AVERROR_BUG, "Internal bug, should not have happened"},
    {AVERROR_BUFFER_TOO_SMALL, "Buffer too small"},
    {AVERROR_FILTER_NOT_FOUND, "Filter not found"},
    {AVERROR_BSF_NOT_FOUND, "Bitstream filter not found"},
    {AVERROR_EXPERIMENTAL, "Experimental feature"},
    {AVERROR(EPERM), "Operation not permitted"},
    {AVERROR(EEXIST), "File exists"},
    {AVERROR(EPIPE), "Broken pipe"},
    {AVERROR(ENOSYS), "Function not implemented"},
    {AVERROR(ERANGE), "Result too large"},
    {AVERROR_HTTP_BAD_REQUEST, "Server returned 400 Bad Request"},
    {AVERROR_HTTP_UNAUTHORIZED, "Server returned 401 Unauthorized"},
    {AVERROR_HTTP_FORBIDDEN, "Server returned 403 Forbidden"},
    {AVERROR_HTTP_NOT_FOUND, "Server returned 404 Not Found"},
    {AVERROR_HTTP_OTHER_4XX, "Server returned 4XX Client Error"},
    {AVERROR_HTTP_SERVER_ERROR, "Server returned 5XX Server Error"},
};

}  // namespace

std::string ErrorToText(const std::string& prefix, int code) {
  // Linear search in which the first match wins; several codes share the text "Unknown format". A
  // code missing from the table falls back to its number, e.g. prefix "Open" with code -42 gives
  // "Open: Error number -42 occurred".
  for (const TErrorText& entry : kErrorTexts) {
    if (entry.code == code)
      return prefix + ": " + entry.text;
  }
  return prefix + ": " + Format("Error number %d occurred", code);
}

std::string MediaTypeToText(int mediaType) {
  static const char* const kNames[] = {"Video", "Audio", "Data", "Subtitle", "Attachment"};
  // Indices follow the libraries' media type order from video (0) to attachment (4); the unknown
  // type (-1) and any other value give "Unknown".
  return mediaType >= 0 && mediaType < 5 ? kNames[mediaType] : "Unknown";
}

namespace {

std::string Trimmed(const char* text) {
  // A null long name counts as empty, and an all-whitespace one trims to empty.
  std::string value = text != nullptr ? text : "";
  const std::size_t first = value.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    return {};
  const std::size_t last = value.find_last_not_of(" \t\r\n");
  return value.substr(first, last - first + 1);
}

}  // namespace

std::string CodecToText(AVCodecID id, std::uint32_t tag, bool encoder) {
  const AVCodec* codec = encoder ? lib::avcodec_find_encoder(id) : lib::avcodec_find_decoder(id);
  if (codec != nullptr) {
    const std::string longName = Trimmed(codec->long_name);
    // Example: a codec named "abc" with long name " Some Codec " gives "abc(Some Codec)".
    return longName.empty() ? codec->name : Format("%s(%s)", codec->name, longName.c_str());
  }
  if (id == AV_CODEC_ID_MPEG2TS)
    return "mpeg2ts";
  const auto printable = [](std::uint32_t c) { return c >= 32 && c <= 126; };
  // The tag's bytes, lowest first, are read as four characters: 'a','b','c','d' come from tag
  // 0x64636261 and give "abcd / 0x64636261". If any byte is not printable, only the hex appears,
  // in lowercase with at least four digits.
  const std::uint32_t c0 = tag & 0xFF, c1 = (tag >> 8) & 0xFF, c2 = (tag >> 16) & 0xFF,
                      c3 = tag >> 24;
  if (printable(c0) && printable(c1) && printable(c2) && printable(c3)) {
    return Format("%c%c%c%c / 0x%04X", char(c0), char(c1), char(c2), char(c3), tag);
  }
  return Format("0x%04x", tag);
}

std::string CodecToText(const AVCodecParameters* parameters, bool encoder) {
  return CodecToText(parameters->codec_id, parameters->codec_tag, encoder);
}

std::string CodecToText(const AVCodecContext* context, bool encoder) {
  return CodecToText(context->codec_id, context->codec_tag, encoder);
}

std::string MetadataValue(const AVDictionary* metadata, const char* key,
                          const std::string& defaultValue) {
  const AVDictionaryEntry* entry = lib::av_dict_get(metadata, key, nullptr, 0);
  // With flags 0 the whole key must match, compared case-insensitively; a null dictionary finds
  // nothing and yields the default.
  return entry != nullptr ? entry->value : defaultValue;
}

std::string SizeToText(std::int64_t bytes) {
  // The thresholds are strict: exactly 1024 bytes prints "1024 Byte", while 1536 prints "1.50 KB".
  if (bytes > 1073741824LL)
    return Format("%.2f GB", double(bytes) / 1073741824.0);
  if (bytes > 1048576LL)
    return Format("%.2f MB", double(bytes) / 1048576.0);
  if (bytes > 1024LL)
    return Format("%.2f KB", double(bytes) / 1024.0);
  return Format("%lld Byte", static_cast<long long>(bytes));
}

std::string SplitFirst(std::string& text, const std::string& separator, bool remove) {
  // With no separator, substr(0, npos) returns the whole text.
  const std::size_t at = text.find(separator);
  std::string head = text.substr(0, at);
  if (remove)
    text = at == std::string::npos ? std::string() : text.substr(at + separator.size());
  return head;
}

namespace {

// Replaces the date-time tokens of `format` by the parts of a broken-down time.
std::string FormatParts(const std::string& format, const std::tm& parts, int millis) {
  struct TToken {
    const char* token;
    int value;
    const char* format;
  };
  // At each position the tokens are tried in this order, and characters that match none are copied
  // literally; "mm" is the month and minutes are "nn", so "hh:nn" at 09:05 gives "09:05".
  const TToken tokens[] = {{"yyyy", parts.tm_year + 1900, "%04d"},
                           {"zzz", millis, "%03d"},
                           {"mm", parts.tm_mon + 1, "%02d"},
                           {"dd", parts.tm_mday, "%02d"},
                           {"hh", parts.tm_hour, "%02d"},
                           {"nn", parts.tm_min, "%02d"},
                           {"ss", parts.tm_sec, "%02d"}};
  std::string result;
  for (std::size_t i = 0; i < format.size();) {
    bool matched = false;
    for (const TToken& token : tokens) {
      const std::size_t length = std::char_traits<char>::length(token.token);
      if (format.compare(i, length, token.token) == 0) {
        result += Format(token.format, token.value);
        i += length;
        matched = true;
        break;
      }
    }
    if (!matched)
      result += format[i++];
  }
  return result;
}

std::tm LocalParts(std::int64_t seconds) {
  // Re-reads the time-zone setting so that a changed TZ is honoured, since localtime_r is not
  // required to do so.
  tzset();
  const auto time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  localtime_r(&time, &parts);
  return parts;
}

}  // namespace

double UnixTimeToLocal(std::int64_t seconds) {
  // tm_gmtoff: the offset east of UTC in force at that instant, daylight saving included.
  return double(seconds + LocalParts(seconds).tm_gmtoff) / 86400.0 + 25569.0;
}

std::string FormatDateTime(const std::string& format, double dateTime) {
  // Whole milliseconds first: a day fraction is rarely exact, and flooring it would take a
  // second off many times.
  const auto totalMillis = static_cast<long long>(std::llround((dateTime - 25569.0) * 86400000.0));
  // This is floor division, since C++ truncates toward zero: -1 ms gives wholeSeconds -1 and
  // millis 999, not 0 and -1.
  const long long wholeSeconds = totalMillis / 1000 - (totalMillis % 1000 < 0 ? 1 : 0);
  const int millis = int(totalMillis - wholeSeconds * 1000);
  const auto whole = static_cast<std::time_t>(wholeSeconds);
  std::tm parts{};
  gmtime_r(&whole, &parts);  // the date-time is already local
  return FormatParts(format, parts, millis);
}

std::string FormatLocalTime(const std::string& format, std::int64_t seconds) {
  // Whole seconds carry no milliseconds, so "zzz" always prints 000.
  return FormatParts(format, LocalParts(seconds), 0);
}

}  // namespace qiro
