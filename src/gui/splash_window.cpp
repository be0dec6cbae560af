/*
 * Shows the start-up picture from the program folder, or a built-in picture when there is none,
 * and closes it once the main window is visible.
 */
#include "gui/splash_window.h"

#include <QCoreApplication>
#include <QPointer>

#include "gui/icons.h"

namespace qiro {
namespace {

constexpr const char* kSplashFile = "/skin/duvezuzezozu.jpg";
constexpr int kCheckMilliseconds = 1000;

}  // namespace

QPixmap TSplashWindow::PictureFor(const QString& programFolder, const QString& versionText) {
  // A file that is missing or cannot be read gives a null pixmap, which selects the built-in
  // picture.
  QPixmap picture(programFolder + kSplashFile);
  return picture.isNull() ? BuiltInSplashPicture(versionText) : picture;
}

TSplashWindow::TSplashWindow(const QString& versionText)
    : QSplashScreen(PictureFor(QCoreApplication::applicationDirPath(), versionText)) {
  timer_.setInterval(kCheckMilliseconds);
}

// Checks once a second rather than watching the window's events. The QPointer becomes null if the
// window is destroyed, which also closes the splash.
void TSplashWindow::CloseWhenShowing(const QWidget* window) {
  const QPointer<const QWidget> watched(window);
  connect(&timer_, &QTimer::timeout, this, [this, watched] {
    if (watched == nullptr || watched->isVisible()) {
      timer_.stop();
      close();
    }
  });
  timer_.start();
}

}  // namespace qiro
