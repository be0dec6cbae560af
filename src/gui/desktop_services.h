#pragma once

#include <QString>

namespace qiro {

// Opens a folder in the desktop's file browser; false when nothing could open it.
bool OpenFolder(const QString& folder);
// Opens a web address in the desktop's browser; false when nothing could open it.
bool OpenWebAddress(const QString& address);

}  // namespace qiro
