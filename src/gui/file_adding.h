#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

namespace qiro {

// The open-file dialog's filters in order, each "description (patterns separated by blanks)".
QStringList OpenDialogFilters();

// True when the file name has an extension of the supported video or audio formats.
bool IsMediaFileName(const QString& path);

// What a drop or the command line asks to add, as paths for the batch: files as they are,
// folders replaced by their media files (recursively, in name order). Relative paths are taken
// from the current folder.
std::vector<std::string> PathsToAdd(const QStringList& paths);

// One message for every file that could not be added, each with its reason; empty for none.
QString SkippedFilesMessage(const std::vector<std::pair<std::string, std::string>>& skipped);

}  // namespace qiro
