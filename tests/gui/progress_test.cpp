/*
 * Tests the progress window and its helpers without running a conversion. The checks cover the
 * dialog's labels and bar for one progress report, file-name shortening and clock text, and the
 * geometry that fits the live picture into its area. They also cover the batch time-left estimate
 * across tasks and pauses, and the pause and resume buttons. The last checks are error text
 * punctuation and icons, colour-scheme index fallback, and the grey level of disabled text in
 * every scheme.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <stdexcept>
#include <vector>

#include "engine/ffmpeg_exception.h"
#include "gui/application.h"
#include "gui/color_schemes.h"
#include "gui/dialogs/progress_dialog.h"
#include "gui/progress_estimate.h"
#include "gui/progress_texts.h"
#include "gui/widgets/fitted_picture.h"

namespace qiro {
namespace {

TEST(ProgressWindow, LabelsOfTheSecondOfThreeTasks) {
  TFFmpegConverter converter;
  TProgressDialog dialog(converter);
  EXPECT_EQ(dialog.size(), QSize(420, 460));
  EXPECT_EQ(dialog.windowTitle(), "Progress");
  EXPECT_TRUE(dialog.SnapshotButton().isEnabled());
  EXPECT_EQ(dialog.SnapshotButton().toolTip(), "Save snapshot picture");
  EXPECT_TRUE(dialog.OpenFolderChecked());
  EXPECT_FALSE(dialog.ShutDownChecked());

  // 15 characters of folder, 38 letters and ".avi" make 57, over the 50-character limit seen
  // below.
  const QString source = "/media/holiday/" + QString(38, 'x') + ".avi";  // 57 characters
  ASSERT_EQ(source.size(), 57);
  TProgressInfo info;
  info.TaskIndex = 1;
  // Times are in microseconds: 12.9 s of 60 s shows "12 Second". The bar shows 12.9 / 60 = 21.5%,
  // truncated to 21. 345999 bytes show as "345 kb", truncated by thousands.
  info.CurrentDuration = 12900000;
  info.TotalDuration = 60000000;
  info.CurrentSize = 345999;
  dialog.ShowProgress(info, 3, source);
  // TaskIndex counts from zero, so index 1 of 3 shows "[2/3]".
  EXPECT_EQ(dialog.ProgressValue().text(), "[2/3]");
  EXPECT_EQ(dialog.CurrentTimeValue().text(), "12 Second");
  EXPECT_EQ(dialog.LengthValue().text(), "60 Second");
  EXPECT_EQ(dialog.FileSizeValue().text(), "345 kb");
  // The shortened name keeps 44 characters, then "..." and the extension: 50 in all.
  EXPECT_EQ(dialog.FileValue().text(), source.left(44) + "...avi");
  EXPECT_EQ(dialog.Bar().value(), 21);

  // An unknown length leaves the bar where it was.
  info.TotalDuration = 0;
  dialog.ShowProgress(info, 3, source);
  EXPECT_EQ(dialog.Bar().value(), 21);
  // 83 seconds show as minutes and seconds: 01:23.
  dialog.ShowTimeLeft(83.0);
  EXPECT_EQ(dialog.TimeLeftValue().text(), "Time left: 01:23");
}

TEST(ProgressWindow, FileLabelShortensLongPathsKeepingTheExtension) {
  const QString sixty = QString(56, 'a') + ".avi";
  // 60 characters shorten to 44, "..." and "avi". 50 characters stay as they are. 51 characters
  // without an extension become 44 and "..".
  EXPECT_EQ(ShortFileLabel(sixty), QString(44, 'a') + "...avi");
  EXPECT_EQ(ShortFileLabel(QString(50, 'b')), QString(50, 'b'));
  EXPECT_EQ(ShortFileLabel(QString(51, 'c')), QString(44, 'c') + "..");
  // 3725 s is 1 h, 2 min and 5 s.
  EXPECT_EQ(ClockText(3725), "1:02:05");
}

TEST(ProgressWindow, LivePictureIsFittedAndCentred) {
  const QSize area(372, 210);
  // 640x480 scaled to height 210 is 280 wide, centred at (372 - 280) / 2 = 46. 320x100 scaled to
  // width 372 is 116 high, centred at (210 - 116) / 2 = 47.
  EXPECT_EQ(FittedRect({640, 480}, area), QRect(46, 0, 280, 210));
  EXPECT_EQ(FittedRect({320, 100}, area), QRect(0, 47, 372, 116));
  // Margins of exactly half a pixel round to even.
  EXPECT_EQ(FittedRect({372, 209}, area), QRect(0, 0, 372, 210));
  // A margin of 1.5 rounds to 2, leaving 210 - 2 * 2 = 206 rows.
  EXPECT_EQ(FittedRect({372, 207}, area), QRect(0, 2, 372, 206));
}

TEST(ProgressWindow, TimeLeftFollowsTheShareOfMediaTimeConverted) {
  TBatchEstimate estimate;
  const auto start = TBatchEstimate::TClock::now();
  // Task lengths of 10 s and 30 s make 40 s of media. The first report is 5 s of task 0 done.
  estimate.Start({10000000, 30000000}, start);
  estimate.Progress(0, 5000000, 10000000);
  // Half a second in there is no estimate yet.
  EXPECT_FALSE(estimate.SecondsLeft(start + std::chrono::milliseconds(500)));
  // 5 s of media in 5 s of work leaves 35 s of the 40 s.
  EXPECT_DOUBLE_EQ(*estimate.SecondsLeft(start + std::chrono::seconds(5)), 35.0);
  estimate.TaskEnded(0);
  estimate.Progress(1, 10000000, 20000000);  // the second task turns out shorter
  // The total is now 10 + 20 = 30 s, with 20 s done in 20 s, so 10 s are left.
  EXPECT_DOUBLE_EQ(*estimate.SecondsLeft(start + std::chrono::seconds(20)), 10.0);
}

TEST(ProgressWindow, TimeLeftLeavesPausedTimeOut) {
  TBatchEstimate estimate;
  const auto start = TBatchEstimate::TClock::now();
  const auto at = [start](int seconds) { return start + std::chrono::seconds(seconds); };
  // 20 s of media; 5 s done after 5 s of work leaves 15 s.
  estimate.Start({20000000}, start);
  estimate.Progress(0, 5000000, 20000000);  // a quarter in 5 s of work
  estimate.Pause(at(5));
  // While paused the estimate stands still; after a 60 s pause it goes on from where it was.
  EXPECT_DOUBLE_EQ(*estimate.SecondsLeft(at(30)), 15.0);
  estimate.Resume(at(65));
  EXPECT_DOUBLE_EQ(*estimate.SecondsLeft(at(65)), 15.0);
  estimate.Progress(0, 10000000, 20000000);
  // 60 paused seconds are left out, so 10 s of work did 10 s of media, leaving 10 s.
  EXPECT_DOUBLE_EQ(*estimate.SecondsLeft(at(70)), 10.0);
  // A second pause adds to the first; a resume without a pause changes nothing.
  estimate.Pause(at(70));
  estimate.Pause(at(80));
  estimate.Resume(at(90));
  estimate.Resume(at(95));
  EXPECT_DOUBLE_EQ(*estimate.SecondsLeft(at(90)), 10.0);
}

TEST(ProgressWindow, PauseAndResumeButtonsTellTheBatch) {
  TFFmpegConverter converter;
  TProgressDialog dialog(converter);
  std::vector<bool> told;
  // The callback gets true on Pause and false on Resume; each button disables itself and enables
  // the other.
  dialog.onPausedChanged = [&told](bool paused) { told.push_back(paused); };
  dialog.PauseButton().click();
  EXPECT_FALSE(dialog.PauseButton().isEnabled());
  EXPECT_TRUE(dialog.ResumeButton().isEnabled());
  dialog.ResumeButton().click();
  EXPECT_TRUE(dialog.PauseButton().isEnabled());
  EXPECT_FALSE(dialog.ResumeButton().isEnabled());
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

TEST(ErrorHandler, FullStopIsAddedAfterCharactersThatSortAfterIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"Cannot open the file", "Cannot open the file."},
      {"Stopped!", "Stopped!"},
      {"Bad value (x)", "Bad value (x)"},
      {"Done.", "Done."},
      {"Error 42", "Error 42."},
      {"", ""},
  };
  // A full stop is added after letters and digits, which sort after '.'. It is not added after
  // '!', ')' or '.' itself. Empty text stays empty.
  for (const auto& [message, shown] : cases)
    EXPECT_EQ(ErrorMessageText(message), shown) << message;
  // FFmpeg errors are shown as warnings; other exceptions are critical and get the same full stop.
  EXPECT_EQ(ErrorReportOf(std::make_exception_ptr(FFmpegException("Unknown encoder"))).icon,
            QMessageBox::Warning);
  const TErrorReport other = ErrorReportOf(std::make_exception_ptr(std::runtime_error("Boom")));
  EXPECT_EQ(other.icon, QMessageBox::Critical);
  EXPECT_EQ(other.text, "Boom.");
}

TEST(ColorSchemes, StoredIndexOutsideTheSchemesKeepsSchemeZero) {
  // Out-of-range stored indexes fall back to scheme 0; 6 is within range and kept.
  EXPECT_EQ(SchemeOfSetting(9), 0);
  EXPECT_EQ(SchemeOfSetting(-1), 0);
  EXPECT_EQ(SchemeOfSetting(6), 6);
  EXPECT_EQ(ListTint(2), QColor(0xF8, 0xF2, 0xE0));
  EXPECT_EQ(ListTint(7), QColor(0xEB, 0xEB, 0xEB));
}

// The darkest grey level of the widget's text as drawn.
int DarkestLevel(QWidget& widget) {
  const QImage picture = widget.grab().toImage();
  int darkest = 255;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x)
      darkest = std::min(darkest, qGray(picture.pixel(x, y)));
  }
  return darkest;
}

TEST(ColorSchemes, DisabledTextIsDrawnGreyInEveryScheme) {
  for (int scheme = 0; scheme < kSchemeCount; ++scheme) {
    ApplyColorScheme(scheme);
    QCheckBox box(QStringLiteral("Shut down computer after conversion"));
    // A zero-size indicator leaves only the check box's text to be measured.
    box.setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 0; height: 0; }"));
    box.resize(box.sizeHint());
    QLabel label(QStringLiteral("File Size:"));
    label.resize(label.sizeHint());
    // Enabled text must be near black before it is checked disabled.
    EXPECT_LT(DarkestLevel(label), 40) << scheme;
    for (QWidget* widget : {static_cast<QWidget*>(&label), static_cast<QWidget*>(&box)}) {
      widget->setEnabled(false);
      const int darkest = DarkestLevel(*widget);
      EXPECT_GT(darkest, 100) << scheme << " " << widget->metaObject()->className();
      // Disabled text must be clearly lighter than black but not so light that it disappears.
      EXPECT_LT(darkest, 200) << scheme;  // still readable
    }
  }
  // Puts scheme 0 back for the tests that follow.
  ApplyColorScheme(0);
}

}  // namespace
}  // namespace qiro
