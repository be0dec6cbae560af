#include "app/trim_marks.h"

#include <algorithm>
#include <filesystem>

#include "app/utf8_text.h"

namespace qiro {
namespace {

constexpr std::int64_t kMicrosecondsPerSecond = 1000000;
constexpr std::size_t kLongestCaptionPath = 50;

}  // namespace

TTrimMarks MarksOfTrim(std::int64_t trimStart, std::int64_t trimLength, std::int64_t duration) {
  TTrimMarks marks;
  marks.duration = duration;
  if (trimStart >= 0)
    marks.start = trimStart;
  marks.end = trimLength > 0 ? trimStart + trimLength : duration;
  return marks;
}

TTrimConfirmation ConfirmTrim(const TTrimMarks& marks) {
  const auto [start, end, duration] = marks;
  const bool span = start >= 0 && end > 0 && start < end && end <= duration;
  const std::int64_t length = span ? end - start : duration;
  TTrimConfirmation confirmed;
  if (length <= 0)
    return confirmed;
  confirmed.trimStart = std::max<std::int64_t>(start, 0);
  // Within a millisecond of nothing or of the whole file, the conversion takes it all.
  const bool whole =
      length < kShortestTrimUs || duration - length < kShortestTrimUs || length == duration;
  confirmed.trimLength = whole ? 0 : length;
  // The column tells what the conversion will take: a length that runs to the end is the rest
  // of the file after the start.
  const std::int64_t converted =
      confirmed.trimLength > 0 ? confirmed.trimLength : duration - confirmed.trimStart;
  confirmed.shownSeconds = std::max<std::int64_t>(converted, 0) / kMicrosecondsPerSecond;
  return confirmed;
}

int BarPositionOfTime(std::int64_t time, std::int64_t duration, int maximum) {
  if (duration <= 0)
    return 0;
  return int(std::int64_t(maximum) * time / duration);
}

std::int64_t TimeOfBarPosition(int position, int maximum, std::int64_t duration) {
  if (maximum <= 0 || duration <= 0)
    return 0;
  return std::int64_t(double(position) / double(maximum) * double(duration));
}

std::string TrimCaption(const std::string& path) {
  if (Utf8Length(path) <= kLongestCaptionPath)
    return path;
  return "Trim   " + Utf8Left(path, kLongestCaptionPath) + ".." +
         std::filesystem::path(path).extension().string() + "  ";
}

}  // namespace qiro
