// qiro-video-converter: the desktop program.
#include <QTimer>

#include "app/global_object.h"
#include "gui/application.h"
#include "gui/main_window.h"
#include "gui/quit_signals.h"
#include "gui/splash_window.h"

int main(int argc, char** argv) {
  // The player draws into X11 windows: on Wayland desktops the program runs through XWayland.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "xcb");
  qiro::TQiroApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("qiro-video-converter"));
  QGuiApplication::setDesktopFileName(QStringLiteral("qiro-video-converter"));
  QApplication::setStyle(QStringLiteral("Fusion"));

  qiro::TSplashWindow splash(QString::fromStdString(qiro::TGlobalObject::ReadVersionText()));
  splash.show();
  splash.repaint();
  qiro::TQiroApplication::SetTitle(QStringLiteral("Qiro Video Converter"));

  qiro::TMainWindow window;
  const qiro::TQuitSignals quitSignals([&window] { window.CloseWithoutQuestion(); });
  window.show();
  splash.CloseWhenShowing(&window);

  // Files named on the command line join the list once the window is up.
  const QStringList files = app.arguments().mid(1);
  if (!files.isEmpty())
    QTimer::singleShot(0, &window, [&window, files] { window.AddFiles(files); });
  return app.exec();
}
