#pragma once

#include <cstdint>
#include <string>

namespace qiro {

// The trim dialog's marks in µs: the chosen start and end, and the file's duration as the
// player reported it (-1 when the file has none).
struct TTrimMarks {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t duration = 0;
};

// What confirming the marks writes into the row.
struct TTrimConfirmation {
  std::int64_t trimStart = 0;   // µs; 0: from the beginning
  std::int64_t trimLength = 0;  // µs; 0: to the end
  // The row's "Trimmed Length" in whole seconds; -1 leaves the column as it is.
  std::int64_t shownSeconds = -1;
};

// A length, or a rest of the file, shorter than this counts as none.
inline constexpr std::int64_t kShortestTrimUs = 1000;

// The marks a row's trim stands for on a file of `duration`: the stored start, and the stored
// end or, when the trim runs to the end, the duration.
TTrimMarks MarksOfTrim(std::int64_t trimStart, std::int64_t trimLength, std::int64_t duration);

// The row's trim for the marks. Marks that make no span inside the file (no end mark, the end
// before the start or past the duration) take the whole file as the length, so only a positive
// start stays. A length of none clears the trim and leaves the column alone.
TTrimConfirmation ConfirmTrim(const TTrimMarks& marks);

// A time as a position on a bar of `maximum` steps (64-bit product, integer division); 0 when
// the duration is not known.
int BarPositionOfTime(std::int64_t time, std::int64_t duration, int maximum);

// A bar position as a time: trunc(position / maximum * duration), in floating point; 0 when the
// bar or the duration has no length.
std::int64_t TimeOfBarPosition(int position, int maximum, std::int64_t duration);

// The trim dialog's caption: the path when it has at most 50 characters, else "Trim   " with
// the path's first 50 characters, "..", its extension and two blanks.
std::string TrimCaption(const std::string& path);

}  // namespace qiro
