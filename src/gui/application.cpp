/*
 * Turns exceptions that escape event handlers or guarded commands into a modal message box.
 * ErrorReportOf picks the icon and text, ErrorMessageText ends the text with a full stop, and
 * ReportError shows it under the application title. The title is a dynamic property on whichever
 * application object exists, so SetTitle and ApplicationTitle also work with a plain
 * QCoreApplication.
 */
#include "gui/application.h"

#include <stdexcept>

#include "engine/ffmpeg_exception.h"

namespace qiro {
namespace {

constexpr const char* kTitleProperty = "qiroTitle";

}  // namespace

QString ErrorMessageText(const QString& message) {
  // Compares character codes: "Disk full" ends in 'l', which is above '.', so it becomes "Disk
  // full."; "Done." ends in '.' itself and stays as it is.
  if (!message.isEmpty() && message.back() > QChar('.'))
    return message + '.';
  return message;
}

TErrorReport ErrorReportOf(const std::exception_ptr& error) {
  TErrorReport report;
  try {
    // Rethrowing is how the type held in an exception_ptr is examined; the first matching catch
    // wins, so the engine's type is tried before the generic one.
    std::rethrow_exception(error);
  } catch (const FFmpegException& engineError) {
    report.icon = QMessageBox::Warning;
    report.text = QString::fromStdString(engineError.what());
  } catch (const std::exception& other) {
    report.text = QString::fromStdString(other.what());
  } catch (...) {
    report.text = QStringLiteral("Unknown error");
  }
  report.text = ErrorMessageText(report.text);
  return report;
}

TQiroApplication::TQiroApplication(int& argc, char** argv) : QApplication(argc, argv) {}

QString TQiroApplication::Title() {
  return ApplicationTitle();
}

void TQiroApplication::SetTitle(const QString& title) {
  if (QCoreApplication* app = QCoreApplication::instance())
    app->setProperty(kTitleProperty, title);
}

QString ApplicationTitle() {
  const QCoreApplication* app = QCoreApplication::instance();
  const QVariant title = app != nullptr ? app->property(kTitleProperty) : QVariant();
  return title.isValid() ? title.toString() : QStringLiteral("Qiro Video Converter");
}

void TQiroApplication::ReportError(const std::exception_ptr& error) {
  const TErrorReport report = ErrorReportOf(error);
  QMessageBox box(report.icon, ApplicationTitle(), report.text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

std::function<void()> Guarded(std::function<void()> command) {
  return [command = std::move(command)] {
    try {
      command();
    } catch (...) {
      TQiroApplication::ReportError(std::current_exception());
    }
  };
}

bool TQiroApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ReportError(std::current_exception());
    return false;
  }
}

}  // namespace qiro
