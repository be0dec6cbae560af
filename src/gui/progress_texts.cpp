/*
 * Turns one progress report into the strings the progress window shows, with helpers for
 * shortening paths and for clock times.
 */
#include "gui/progress_texts.h"

#include <QFileInfo>
#include <cmath>

namespace qiro {

TProgressTexts ProgressTextsOf(const TProgressInfo& info, int taskCount, const QString& source) {
  TProgressTexts texts;
  // The percent stays empty when the total is 0 or less. Otherwise 45 s of 60 s gives 75, capped
  // at 100 when the current time runs past the total.
  if (info.TotalDuration > 0) {
    texts.percent =
        int(std::min<std::int64_t>(100, info.CurrentDuration * 100 / info.TotalDuration));
  }
  // Times in microseconds are cut down to whole seconds, and the size is divided by 1000, so 345
  // 678 shows as "345 kb". TaskIndex counts from 0 and is shown counting from 1.
  texts.currentTime = QString::number(info.CurrentDuration / 1000000) + " Second";
  texts.length =
      QString::number(std::max<std::int64_t>(info.TotalDuration, 0) / 1000000) + " Second";
  texts.fileSize = QString::number(info.CurrentSize / 1000) + " kb";
  texts.progress = QStringLiteral("[%1/%2]").arg(info.TaskIndex + 1).arg(taskCount);
  texts.file = ShortFileLabel(source);
  return texts;
}

QString ShortFileLabel(const QString& path) {
  if (path.size() < 51)
    return path;
  const QString suffix = QFileInfo(path).suffix();
  // A 60-character path ending in ".mp4" becomes its first 44 characters, "..", and ".mp4", which
  // is 50 characters.
  return path.left(44) + ".." + (suffix.isEmpty() ? QString() : "." + suffix);
}

QString ClockText(double seconds) {
  // Rounds to whole seconds, with negative values taken as 0: 3723.4 gives "1:02:03" and 123 gives
  // "02:03".
  const long long whole = seconds > 0 ? std::llround(seconds) : 0;
  const long long hours = whole / 3600;
  const long long minutes = whole / 60 % 60;
  const long long rest = whole % 60;
  if (hours > 0)
    return QString::asprintf("%lld:%02lld:%02lld", hours, minutes, rest);
  return QString::asprintf("%02lld:%02lld", minutes, rest);
}

}  // namespace qiro
