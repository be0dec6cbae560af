/*
 * Thin wrappers over QDesktopServices::openUrl. A folder path becomes a local file URL; a web
 * address is parsed as given.
 */
#include "gui/desktop_services.h"

#include <QDesktopServices>
#include <QUrl>

namespace qiro {

bool OpenFolder(const QString& folder) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool OpenWebAddress(const QString& address) {
  return QDesktopServices::openUrl(QUrl(address));
}

}  // namespace qiro
