#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <exception>
#include <functional>

namespace qiro {

// How the application's error handler reports an error that no handler caught. (A memory access
// fault is no exception here: the process ends, so nothing is swallowed.)
struct TErrorReport {
  QMessageBox::Icon icon = QMessageBox::Critical;
  QString text;
};

// The message with a full stop added when its last character sorts after "." (so a message
// ending in "!" or ")" gets none).
QString ErrorMessageText(const QString& message);

// Engine errors are warnings; every other error is an error.
TErrorReport ErrorReportOf(const std::exception_ptr& error);

// The program's application object: it holds the application title that message boxes carry and
// reports every error an event handler let through.
class TQiroApplication : public QApplication {
 public:
  TQiroApplication(int& argc, char** argv);

  static QString Title();
  static void SetTitle(const QString& title);

  // Shows the error as the error handler does, with the application title as caption.
  static void ReportError(const std::exception_ptr& error);

  bool notify(QObject* receiver, QEvent* event) override;
};

// The application title, also where the application object is not ours (tests).
QString ApplicationTitle();

// A command that reports what it throws through the error handler instead of letting it
// unwind through the window system's code.
std::function<void()> Guarded(std::function<void()> command);

}  // namespace qiro
