#pragma once

#include <QString>
#include <optional>

#include "engine/ffmpeg_converter.h"

namespace qiro {

// What the progress window shows for one progress report.
struct TProgressTexts {
  std::optional<int> percent;  // none when the task's length is not known
  QString currentTime;         // "12 Second"
  QString length;              // "60 Second"
  QString fileSize;            // "345 kb"
  QString progress;            // "[2/3]"
  QString file;                // the source, shortened to fit its line
};

TProgressTexts ProgressTextsOf(const TProgressInfo& info, int taskCount, const QString& source);

// A path of fewer than 51 characters as it is; a longer one as its first 44 characters, "..",
// and its extension with the dot.
QString ShortFileLabel(const QString& path);

// "1:02:03" or "02:03".
QString ClockText(double seconds);

}  // namespace qiro
