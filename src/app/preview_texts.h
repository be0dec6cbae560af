#pragma once

#include <cstdint>
#include <string>

namespace qiro {

// Whole seconds as "H:MM:SS", hours without leading zeros; a negative value counts as 0.
std::string FormatClock(std::int64_t seconds);

// A position in microseconds as "HH:MM:SS.mmm"; the hours are not limited to 24. A negative
// position (before the start) counts as 0.
std::string FormatPosition(std::int64_t microseconds);

// Microseconds to whole seconds, rounded to nearest with halves to even.
std::int64_t RoundedSeconds(std::int64_t microseconds);

}  // namespace qiro
