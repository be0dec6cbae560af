/*
 * Turns times into the texts the preview shows and rounds microseconds to whole seconds; each
 * function stands alone and first treats a negative time as 0.
 */
#include "app/preview_texts.h"

#include <cmath>
#include <cstdio>

namespace qiro {

std::string FormatClock(std::int64_t seconds) {
  if (seconds < 0)
    seconds = 0;
  char text[48];
  // Hours are not padded or wrapped, so 3725 s gives "1:02:05" and 90000 s gives "25:00:00".
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

std::string FormatPosition(std::int64_t microseconds) {
  if (microseconds < 0)
    microseconds = 0;
  const std::int64_t seconds = microseconds / 1000000;
  char text[64];
  // A precision of 2 on an integer pads with zeros like %02lld; the last field is the
  // milliseconds, cut rather than rounded, so 3725123456 µs gives "01:02:05.123".
  std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld.%.3lld",
                static_cast<long long>(seconds / 60 / 60),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60),
                static_cast<long long>(microseconds % 1000000 * 1000 / 1000000));
  return text;
}

// Examples: 2500000 µs gives 2 and 3500000 µs gives 4.
std::int64_t RoundedSeconds(std::int64_t microseconds) {
  // The default rounding mode rounds halves to even.
  return static_cast<std::int64_t>(std::nearbyint(static_cast<double>(microseconds) / 1e6));
}

}  // namespace qiro
