#pragma once

#include <QSplashScreen>
#include <QTimer>

namespace qiro {

// The start-up picture: "skin/duvezuzezozu.jpg" beside the program when it is there, else the
// built-in picture. It closes itself once the main window shows.
class TSplashWindow : public QSplashScreen {
 public:
  explicit TSplashWindow(const QString& versionText);

  // Closes within a second of `window` showing.
  void CloseWhenShowing(const QWidget* window);

  // The picture the splash shows for a program folder.
  static QPixmap PictureFor(const QString& programFolder, const QString& versionText);

 private:
  QTimer timer_;
};

}  // namespace qiro
