/*
 * Tests for the crop dialog. They check its text helpers, its playback of generated clips on SDL's
 * dummy drivers, and how its spin edits, its rectangle and the record it edits stay in step. The
 * fixture passes the main-thread calls of the player and the border search through the Qt event
 * loop, so results appear only while a test spins that loop, which is why the tests wait with
 * qWaitFor. Margins exist in two scales: view margins in preview pixels between the picture box
 * and the rectangle, and video margins that OK works out from them and stores in the record.
 * Automatic border search, unplayable or audio-only files, and the main window opening the dialog
 * on a row are tested on top of this.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstring>
#include <filesystem>

#include "gui/batch_list_panel.h"
#include "gui/dialogs/crop_dialog.h"
#include "gui/main_actions.h"
#include "gui/main_window.h"
#include "gui/preview_panel.h"
#include "gui/widgets/picture_canvas.h"
#include "gui/widgets/rect_tracker.h"
#include "gui_test_support.h"
#include "media/main_thread.h"

namespace qiro {
namespace {

namespace fs = std::filesystem;

// The box of a 320 x 240 picture in the 370 x 253 preview (the full height is used).
const QRect kBox(17, 1, 336, 251);

TEST(CropTexts, LengthAndSourceName) {
  // The value is in millionths of a second and cut, not rounded, to three decimals: 61.234567
  // shows as 61.234, 999 as 0.000, and -1 also as 0.000.
  EXPECT_EQ(CropLengthText(61'234'567), "61.234 Second");
  EXPECT_EQ(CropLengthText(999), "0.000 Second");
  EXPECT_EQ(CropLengthText(-1), "0.000 Second");
  // A name of 50 characters is shown whole. At 51 it becomes its first 44 characters, then "...",
  // the extension without its dot, and two spaces.
  const QString fifty = "/home/user/" + QString(35, 'a') + ".mp4";
  ASSERT_EQ(fifty.size(), 50);
  EXPECT_EQ(CropSourceCaption(fifty), fifty);
  const QString longer = "/home/user/" + QString(36, 'a') + ".mkv";
  EXPECT_EQ(CropSourceCaption(longer), longer.left(44) + "...mkv  ");
}

// The dialog with its player on SDL's dummy drivers; the player's reports reach it through the
// event loop, as in the program.
class CropDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each wakeup queues ServeMainThreadCalls on the application, so calls posted for the main
    // thread run on a later turn of the event loop rather than inside the poster.
    SetMainThreadWakeup([] {
      QMetaObject::invokeMethod(
          qApp, [] { ServeMainThreadCalls(); }, Qt::QueuedConnection);
    });
  }
  // The hook is removed after each test so no wakeup outlives the fixture.
  void TearDown() override { SetMainThreadWakeup(nullptr); }

  // Writes a generated clip of the given size, length and bars into the test folder and returns
  // its path. The default is no bars and two seconds.
  std::string Clip(const std::string& name, int width, int height, fixture::TFixtureBars bars = {},
                   double seconds = 2.0) {
    // The libraries are loaded before the fixture file is written.
    fixture::EnsureLibrariesLoaded();
    fixture::TFixtureSpec spec;
    spec.width = width;
    spec.height = height;
    spec.durationSeconds = seconds;
    spec.bars = bars;
    const std::string path = folder_.folder.File(name);
    fixture::WriteFixture(path, spec);
    return path;
  }

  // The warn hook is replaced before show() so that warnings raised while opening the file are
  // caught too. The dialog writes into the record it is given, which the tests read back after OK
  // or Cancel.
  std::unique_ptr<TfrmCrop> Show(TlvFilesRecord& record) {
    auto dialog = std::make_unique<TfrmCrop>(record);
    dialog->warn = [this](const QString& text) { warnings_ << text; };
    dialog->show();
    return dialog;
  }

  // The spin values in the order Up, Down, Left, Right, the order the TCropMargins literals in
  // these tests use.
  static TCropMargins Spins(TfrmCrop& dialog) {
    return {dialog.spedUp().value(), dialog.spedDown().value(), dialog.spedLeft().value(),
            dialog.spedRight().value()};
  }

  // A mouse event at `at` in the preview's coordinates, sent to the rectangle (which holds the
  // mouse from the press on).
  static void SendMouse(TfrmCrop& dialog, QEvent::Type type, QPoint at) {
    // The point is mapped from the preview into the rectangle for the local position and out to
    // the screen for the global one.
    TRectTracker& tracker = dialog.RectTracker();
    const QPointF local = tracker.mapFromParent(at);
    const QPointF global = dialog.imgPreview().mapToGlobal(QPointF(at));
    const bool release = type == QEvent::MouseButtonRelease;
    // Press and move carry the held left button and the release carries none. A move names no
    // button of its own.
    QMouseEvent event(type, local, local, global,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      release ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    // Sending straight to the rectangle delivers the event at once and skips any hit test on the
    // preview.
    QApplication::sendEvent(&tracker, &event);
  }
  // Presses at `from`, moves through `steps` evenly spaced points and releases at `to`. From (100,
  // 80) to (500, 400) in 5 steps, the first move is to (180, 144).
  static void Drag(TfrmCrop& dialog, QPoint from, QPoint to, int steps = 5) {
    SendMouse(dialog, QEvent::MouseButtonPress, from);
    for (int step = 1; step <= steps; ++step)
      SendMouse(dialog, QEvent::MouseMove, from + (to - from) * step / steps);
    SendMouse(dialog, QEvent::MouseButtonRelease, to);
  }

  // Set for the whole test and declared before everything the test body opens, so the player
  // starts on the dummy drivers.
  test::TScopedEnvironment video_{"SDL_VIDEODRIVER", "dummy"};
  test::TScopedEnvironment audio_{"SDL_AUDIODRIVER", "dummy"};
  test::TWindowTestFolder folder_;
  QStringList warnings_;
};

TEST_F(CropDialog, PlaysTheFileFittedWithTheRectangleWhereTheRecordLeftIt) {
  TlvFilesRecord record;
  record.SourceFile = Clip("clip.mp4", 320, 240);
  record.ViewCropUp = 10;
  record.ViewCropDown = 20;
  record.ViewCropLeft = 5;
  record.ViewCropRight = 7;
  const auto dialog = Show(record);
  // The dialog keeps a fixed size of 615 x 435.
  EXPECT_EQ(dialog->size(), QSize(615, 435));
  // Opened is false for a file that cannot play, and the collected warnings then say why.
  ASSERT_TRUE(dialog->Opened()) << warnings_.join("\n").toStdString();
  EXPECT_EQ(dialog->VideoSize(), QSize(320, 240));
  EXPECT_EQ(dialog->Editor().Box(), kBox);
  EXPECT_EQ(Spins(*dialog), (TCropMargins{10, 20, 5, 7}));
  // The box less the record's view margins: x 17 + 5 = 22, y 1 + 10 = 11, width 336 - 5 - 7 = 324,
  // height 251 - 10 - 20 = 221.
  EXPECT_EQ(dialog->RectTracker().geometry(), QRect(22, 11, 324, 221));
  EXPECT_TRUE(dialog->RectTracker().isVisible());
  // While playing, the zoom box is hidden, Play is off and Pause is on.
  EXPECT_FALSE(dialog->cmbZoom().isVisible());
  EXPECT_FALSE(dialog->imgbtnPlay().isEnabled());
  EXPECT_TRUE(dialog->imgbtnpause().isEnabled());
  EXPECT_EQ(dialog->lblSourceName().text().toStdString(), record.SourceFile);
  // The two-second clip may report a length slightly over 2, so two more digits are allowed.
  EXPECT_TRUE(
      QRegularExpression("^2\\.0\\d\\d Second$").match(dialog->lblLength().text()).hasMatch())
      << dialog->lblLength().text().toStdString();

  // The timer draws the frames the player hands over, fitted: the picture (its frame number
  // readable) inside the box, the light blue beside it.
  const QImage& preview = dialog->imgPreview().Image();
  // Cuts the box out of the preview and copies it line by line into a 24-bit bitmap, 3 bytes a
  // pixel, so the fixture reader can find the frame number drawn into the picture. It stays 0 or
  // below until a frame is drawn.
  const auto shownFrame = [&] {
    const QImage picture = preview.copy(kBox).convertToFormat(QImage::Format_BGR888);
    TBitmap24 bitmap(picture.width(), picture.height());
    for (int y = 0; y < picture.height(); ++y)
      std::memcpy(bitmap.ScanLine(y), picture.constScanLine(y), std::size_t(picture.width()) * 3);
    return fixture::ReadFrameNumber(bitmap);
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownFrame() > 0; }, 5000));
  // x 5 is left of the box, which starts at 17, so it shows the background.
  EXPECT_EQ(preview.pixelColor(5, 120), QColor(0xA6, 0xCA, 0xF0));
  // A later frame number proves that playback goes on past a single frame.
  const int earlier = shownFrame();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownFrame() > earlier; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->lblPTS().text() == "0:00:01"; }, 5000));
  EXPECT_TRUE(warnings_.isEmpty());
}

TEST_F(CropDialog, OkStoresEvenVideoMarginsAndTheNextDialogShowsTheSameSpins) {
  TlvFilesRecord record;
  record.SourceFile = Clip("clip.mp4", 320, 240);
  record.ZoomMode = "lbox";
  {
    const auto dialog = Show(record);
    ASSERT_TRUE(dialog->Opened());
    // Typing is refused; the arrows step.
    QTest::keyClicks(&dialog->spedUp(), "7");
    // Typing is ignored, so the value stays 0.
    EXPECT_EQ(dialog->spedUp().value(), 0);
    dialog->spedUp().setValue(10);
    for (int i = 0; i < 5; ++i)
      QTest::keyClick(&dialog->spedLeft(), Qt::Key_Up);
    // Up 10 and Left 5 give x 22, y 11, width 336 - 5 = 331 and height 251 - 10 = 241.
    EXPECT_EQ(dialog->RectTracker().geometry(), QRect(22, 11, 331, 241));
    QTest::mouseClick(&dialog->btnOk(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
  }
  EXPECT_EQ(record.ViewCropUp, 10);
  EXPECT_EQ(record.ViewCropLeft, 5);
  EXPECT_EQ(record.ViewCropDown, 0);
  EXPECT_EQ(record.ViewCropRight, 0);
  // 10 x 240 / 251 = 9.56 gives 10; 5 x 320 / 336 = 4.76 gives 5, stored as 4.
  EXPECT_EQ(record.CropTop, 10);
  EXPECT_EQ(record.CropLeft, 4);
  EXPECT_EQ(record.CropBottom, 0);
  EXPECT_EQ(record.CropRight, 0);
  // The zoom mode the record came with survives OK.
  EXPECT_EQ(record.ZoomMode, "lbox");
  {
    const auto dialog = Show(record);
    // A new dialog loads the stored view margins, not margins worked back from the video ones.
    EXPECT_EQ(Spins(*dialog), (TCropMargins{10, 0, 5, 0}));
    EXPECT_EQ(dialog->RectTracker().geometry(), QRect(22, 11, 331, 241));
    dialog->reject();
  }
  // Another shape of picture, so another box: the spin edits still show what was confirmed.
  record.SourceFile = Clip("wide.mp4", 640, 272);
  // The box is new, but the view margins are the same, so the rectangle is (1 + 5, 49 + 10, 368 -
  // 5, 155 - 10).
  const auto dialog = Show(record);
  EXPECT_EQ(dialog->Editor().Box(), QRect(1, 49, 368, 155));
  EXPECT_EQ(Spins(*dialog), (TCropMargins{10, 0, 5, 0}));
  EXPECT_EQ(dialog->RectTracker().geometry(), QRect(6, 59, 363, 145));
}

TEST_F(CropDialog, TheUpArrowCannotShrinkATenPixelRectangleButTheDownArrowGrowsIt) {
  TlvFilesRecord record;
  record.SourceFile = Clip("clip.mp4", 320, 240);
  record.ViewCropUp = 120;
  record.ViewCropDown = 121;
  const auto dialog = Show(record);
  // Up 120 and Down 121 leave 251 - 241 = 10 rows.
  ASSERT_EQ(dialog->RectTracker().height(), 10);
  QTest::keyClick(&dialog->spedUp(), Qt::Key_Up);
  // One more on Up would leave 9 rows, so the change is put back, and the same happens to Down.
  EXPECT_EQ(dialog->spedUp().value(), 120);
  QTest::keyClick(&dialog->spedDown(), Qt::Key_Up);
  EXPECT_EQ(dialog->spedDown().value(), 121);
  EXPECT_EQ(dialog->RectTracker().geometry(), QRect(17, 121, 336, 10));
  QTest::keyClick(&dialog->spedUp(), Qt::Key_Down);
  EXPECT_EQ(dialog->spedUp().value(), 119);
  // Lowering Up by one moves the top edge up from 121 to 120 and gives 11 rows.
  EXPECT_EQ(dialog->RectTracker().geometry(), QRect(17, 120, 336, 11));
  // Below 0 a margin stays 0.
  QTest::keyClick(&dialog->spedLeft(), Qt::Key_Down);
  EXPECT_EQ(dialog->spedLeft().value(), 0);
}

TEST_F(CropDialog, DraggingTheRectangleSetsTheMarginsWithinTheBox) {
  TlvFilesRecord record;
  record.SourceFile = Clip("clip.mp4", 320, 240);
  record.ViewCropUp = 20;
  record.ViewCropDown = 100;
  record.ViewCropLeft = 30;
  record.ViewCropRight = 150;
  const auto dialog = Show(record);
  // x 17 + 30 = 47, y 1 + 20 = 21, width 336 - 30 - 150 = 156, height 251 - 20 - 100 = 131.
  ASSERT_EQ(dialog->RectTracker().geometry(), QRect(47, 21, 156, 131));

  // Moved past the box's bottom-right corner: it stops in the corner, its size kept.
  Drag(*dialog, {100, 80}, {500, 400});
  // It stops with its right edge on 353 and its bottom on 252, so x = 353 - 156 = 197 and y = 252
  // - 131 = 121. That makes Up 120 and Left 180.
  EXPECT_EQ(dialog->RectTracker().geometry(), QRect(197, 121, 156, 131));
  EXPECT_EQ(Spins(*dialog), (TCropMargins{120, 0, 180, 0}));

  // The left handle dragged beyond the box: the left edge stops on it, the right one stays.
  Drag(*dialog, {199, 186}, {-40, 186});
  // The press at x 199 and y 186 falls on the left edge's handle at mid height. The edge stops on
  // the box at 17, so the width is 353 - 17 = 336.
  EXPECT_EQ(dialog->RectTracker().geometry(), QRect(17, 121, 336, 131));
  EXPECT_EQ(Spins(*dialog), (TCropMargins{120, 0, 0, 0}));

  // The top handle dragged down by 40: the Up margin follows.
  Drag(*dialog, {185, 123}, {185, 163});
  // The press at y 123 is on the top edge at 121. Moving it 40 down adds 40 to Up.
  EXPECT_EQ(Spins(*dialog), (TCropMargins{160, 0, 0, 0}));

  // Reset and Default both clear every margin.
  for (QPushButton* button : {&dialog->btnReset(), &dialog->btnDefault()}) {
    // A margin is set first so that each button has something to clear.
    dialog->spedRight().setValue(12);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(Spins(*dialog), TCropMargins{});
    EXPECT_EQ(dialog->RectTracker().geometry(), kBox);
  }
  // Cancel writes nothing.
  dialog->spedUp().setValue(30);
  // The record keeps the Up 20 it came with, and no video margin is stored.
  QTest::mouseClick(&dialog->btnCancel(), Qt::LeftButton);
  EXPECT_EQ(record.ViewCropUp, 20);
  EXPECT_EQ(record.CropTop, 0);
}

TEST_F(CropDialog, AutoFindsTheBarsWhileTheDialogGoesOnAndOkStoresThemExactly) {
  TlvFilesRecord record;
  record.SourceFile = Clip("bars.mp4", 320, 240, {24, 24, 0, 0});
  const auto dialog = Show(record);
  ASSERT_TRUE(dialog->btnAuto().isEnabled());
  QTest::mouseClick(&dialog->btnAuto(), Qt::LeftButton);
  // The search runs on while the dialog stays usable. Auto is off until the result arrives, and
  // the wait allows 10 seconds.
  EXPECT_TRUE(dialog->Detecting());
  EXPECT_FALSE(dialog->btnAuto().isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->Detecting(); }, 10000));
  EXPECT_TRUE(dialog->btnAuto().isEnabled());
  // 24 x 251 / 240 = 25.1 preview pixels.
  EXPECT_EQ(Spins(*dialog), (TCropMargins{25, 25, 0, 0}));
  // 25 rows off each side: y 1 + 25 = 26 and height 251 - 50 = 201.
  EXPECT_EQ(dialog->RectTracker().geometry(), QRect(17, 26, 336, 201));
  EXPECT_EQ(dialog->lblAutoResult().text(),
            "Black borders found:\nabove 24, below 24,\nleft 0, right 0.");
  QTest::mouseClick(&dialog->btnOk(), Qt::LeftButton);
  // The video margins are the found 24s, not the spins worked back.
  EXPECT_EQ(record.CropTop, 24);
  EXPECT_EQ(record.CropBottom, 24);
  EXPECT_EQ(record.CropLeft, 0);
  EXPECT_EQ(record.CropRight, 0);
  // The view margin stored is the 25 the spin showed.
  EXPECT_EQ(record.ViewCropUp, 25);
  EXPECT_TRUE(warnings_.isEmpty());
}

TEST_F(CropDialog, ReopenedAfterAutoOkKeepsTheExactBorders) {
  TlvFilesRecord record;
  record.SourceFile = Clip("bars.mp4", 640, 480, {60, 60, 0, 0});
  {
    const auto dialog = Show(record);
    QTest::mouseClick(&dialog->btnAuto(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->Detecting(); }, 10000));
    QTest::mouseClick(&dialog->btnOk(), Qt::LeftButton);
  }
  ASSERT_EQ(record.CropTop, 60);
  // 60 x 251 / 480 = 31.4 gives 31.
  ASSERT_EQ(record.ViewCropUp, 31);
  // 31 preview pixels scale back to 59.3, which would leave 2 rows of the bar in the output.
  {
    // OK with the spins untouched still stores the found 60s.
    const auto dialog = Show(record);
    QTest::mouseClick(&dialog->btnOk(), Qt::LeftButton);
  }
  EXPECT_EQ(record.CropTop, 60);
  EXPECT_EQ(record.CropBottom, 60);
  // A margin the user changed is scaled as usual.
  const auto dialog = Show(record);
  // Only Up changes, 31 down to 30. Only that margin is scaled again, so the bottom keeps its 60.
  QTest::keyClick(&dialog->spedUp(), Qt::Key_Down);
  QTest::mouseClick(&dialog->btnOk(), Qt::LeftButton);
  EXPECT_EQ(record.CropTop, 56);  // 30 x 480 / 251 = 57.4
  EXPECT_EQ(record.CropBottom, 60);
  EXPECT_TRUE(warnings_.isEmpty());
}

TEST_F(CropDialog, AutoOnAPictureWithoutBarsTakesItWhole) {
  TlvFilesRecord record;
  record.SourceFile = Clip("clip.mp4", 320, 240);
  record.ViewCropUp = 40;
  const auto dialog = Show(record);
  QTest::mouseClick(&dialog->btnAuto(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->Detecting(); }, 10000));
  // A picture without bars clears every margin, including the loaded Up 40, and the rectangle
  // covers the whole box.
  EXPECT_EQ(Spins(*dialog), TCropMargins{});
  EXPECT_EQ(dialog->RectTracker().geometry(), kBox);
  EXPECT_EQ(dialog->lblAutoResult().text(), "No black borders found.");

  // The file gone since it opened: Auto says why it found nothing and changes nothing.
  dialog->spedUp().setValue(8);
  // Removing the file makes the second search fail. It warns once, with the path and the system's
  // reason, and the spin keeps the 8 set before.
  fs::remove(record.SourceFile);
  QTest::mouseClick(&dialog->btnAuto(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->Detecting(); }, 10000));
  ASSERT_EQ(warnings_.size(), 1);
  EXPECT_EQ(warnings_[0].toStdString(), "The black borders cannot be found: " + record.SourceFile +
                                            ": No such file or directory");
  EXPECT_EQ(dialog->spedUp().value(), 8);
}

TEST_F(CropDialog, ClosingDuringAutoEndsTheSearch) {
  TlvFilesRecord record;
  record.SourceFile = Clip("clip.mp4", 320, 240, {16, 16, 0, 0});
  const auto dialog = Show(record);
  QTest::mouseClick(&dialog->btnAuto(), Qt::LeftButton);
  // Closing while the search runs ends it. After 50 ms of event loop nothing has reached the
  // record and no warning has come.
  dialog->reject();
  EXPECT_FALSE(dialog->isVisible());
  QTest::qWait(50);
  EXPECT_EQ(record.CropTop, 0);
  EXPECT_TRUE(warnings_.isEmpty());
}

TEST_F(CropDialog, PlayedToTheEndItRewindsAndPlaysAgain) {
  TlvFilesRecord record;
  record.SourceFile = Clip("short.mp4", 96, 64, {}, 0.5);
  const auto dialog = Show(record);
  // The half-second clip reaches its end within the wait. Play comes back on, the state is
  // stopped, and Pause goes off.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->imgbtnPlay().isEnabled(); }, 10000));
  EXPECT_TRUE(dialog->Stopped());
  EXPECT_FALSE(dialog->imgbtnpause().isEnabled());
  // The dialog then goes from stopped to paused, ready to play again from the start.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->Paused(); }, 5000));
  // Play and Pause then swap the state and switch the two buttons.
  QTest::mouseClick(&dialog->imgbtnPlay(), Qt::LeftButton);
  EXPECT_FALSE(dialog->Paused());
  EXPECT_FALSE(dialog->Stopped());
  EXPECT_FALSE(dialog->imgbtnPlay().isEnabled());
  EXPECT_TRUE(dialog->imgbtnpause().isEnabled());
  QTest::mouseClick(&dialog->imgbtnpause(), Qt::LeftButton);
  EXPECT_TRUE(dialog->Paused());
  EXPECT_TRUE(dialog->imgbtnPlay().isEnabled());
}

TEST_F(CropDialog, WithoutVideoEveryMarginBecomesZero) {
  fixture::EnsureLibrariesLoaded();
  fixture::TFixtureSpec spec;
  // Clearing the video codec leaves the fixture with no video stream.
  spec.videoCodec.clear();
  TlvFilesRecord record;
  record.SourceFile = folder_.folder.File("sound.m4a");
  fixture::WriteFixture(record.SourceFile, spec);
  record.CropTop = record.CropLeft = record.CropBottom = record.CropRight = 8;
  record.ViewCropUp = record.ViewCropLeft = record.ViewCropDown = record.ViewCropRight = 4;
  const auto dialog = Show(record);
  ASSERT_TRUE(dialog->Opened());
  // Without a picture there is no rectangle, and the spins and Auto are off.
  EXPECT_FALSE(dialog->RectTracker().isVisible());
  for (QWidget* control :
       {static_cast<QWidget*>(&dialog->spedUp()), static_cast<QWidget*>(&dialog->btnAuto())})
    EXPECT_FALSE(control->isEnabled());
  EXPECT_EQ(Spins(*dialog), TCropMargins{});
  QTest::mouseClick(&dialog->btnOk(), Qt::LeftButton);
  // OK turns all eight stored margins, the 8s and the 4s, into 0.
  for (const int margin :
       {record.CropTop, record.CropLeft, record.CropBottom, record.CropRight, record.ViewCropUp,
        record.ViewCropLeft, record.ViewCropDown, record.ViewCropRight})
    EXPECT_EQ(margin, 0);
}

TEST_F(CropDialog, AFileThatCannotPlayKeepsItsMarginsAndOkOnlySetsTheZoom) {
  struct TCase {
    std::string zoom;
    int index;
    std::string afterOk;
  };
  // Each zoom text, the combo index it selects, and the text OK stores. "pan" and "center" select
  // index 0 and come back as "full". "cent" and "orig" select nothing (-1) and are kept as they
  // were.
  const TCase cases[] = {
      {"full", 0, "full"},   {"lbox", 1, "lbox"},  {"pan", 0, "full"},
      {"center", 0, "full"}, {"cent", -1, "cent"}, {"orig", -1, "orig"},
  };
  for (const TCase& c : cases) {
    // Each case is labelled in failures and starts with no warnings, since the assertion below
    // counts them.
    SCOPED_TRACE(c.zoom);
    warnings_.clear();
    TlvFilesRecord record;
    record.SourceFile = folder_.folder.File("missing.mp4");
    record.ZoomMode = c.zoom;
    record.CropTop = 6;
    record.ViewCropUp = 3;
    const auto dialog = Show(record);
    // The missing file leaves the dialog unopened with one "Cannot play" warning. Play, Pause, the
    // spins and the rectangle are all off.
    EXPECT_FALSE(dialog->Opened());
    EXPECT_EQ(dialog->cmbZoom().currentIndex(), c.index);
    EXPECT_FALSE(dialog->imgbtnPlay().isEnabled());
    EXPECT_FALSE(dialog->imgbtnpause().isEnabled());
    EXPECT_FALSE(dialog->spedUp().isEnabled());
    EXPECT_FALSE(dialog->RectTracker().isVisible());
    ASSERT_EQ(warnings_.size(), 1);
    EXPECT_TRUE(warnings_[0].startsWith("Cannot play ")) << warnings_[0].toStdString();
    QTest::mouseClick(&dialog->btnOk(), Qt::LeftButton);
    EXPECT_EQ(record.ZoomMode, c.afterOk);
    // Only the zoom is written. The margins keep their 6 and 3.
    EXPECT_EQ(record.CropTop, 6);
    EXPECT_EQ(record.ViewCropUp, 3);
  }
}

TEST_F(CropDialog, TheMainWindowOpensItOnTheSelectedRowAfterStoppingThePreview) {
  TGlobalObject global;
  // The window reads its settings from the installed test folder.
  folder_.Install(global);
  auto window = std::make_unique<TMainWindow>();
  window->SetWarning([this](const QString&, const QString& text) { warnings_ << text; });
  window->show();
  const std::string first = Clip("first.mp4", 96, 64, {}, 3.0);
  const std::string second = Clip("second.mp4", 320, 240);
  ASSERT_EQ(window->AddFiles({QString::fromStdString(first), QString::fromStdString(second)}), 2);
  window->Preview().PlayFile(first);
  // The first clip is playing when the dialog is asked for, so the test can see that the preview
  // stopped.
  ASSERT_EQ(window->Preview().State(), TPreviewState::Playing);

  bool previewStopped = false;
  QString shownFile;
  QTimer poll;
  // The test relies on trigger() returning only after the dialog has closed. This timer, firing
  // inside the dialog's own event loop, drives the dialog once it is shown and has opened its
  // file.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    TfrmCrop* dialog = window->CropDialog();
    if (dialog == nullptr || !dialog->isVisible() || !dialog->Opened())
      return;
    // Read while the dialog is open: the preview was stopped before the dialog played the row.
    previewStopped = window->Preview().State() == TPreviewState::Stopped;
    shownFile = dialog->lblSourceName().text();
    dialog->spedUp().setValue(12);
    dialog->btnOk().click();
  });
  poll.start(10);
  // Row 1 is selected, so the popup's Crop edits the second file and leaves row 0's margins at 0.
  window->List().SelectRow(1);
  window->Actions().popupCrop->trigger();
  poll.stop();
  EXPECT_TRUE(previewStopped);
  EXPECT_EQ(shownFile.toStdString(), second);
  const std::vector<TBatchRow>& rows = window->Model().Batch().Rows();
  EXPECT_EQ(rows[1].record.ViewCropUp, 12);
  EXPECT_EQ(rows[1].record.CropTop, 10);  // 12 x 240 / 251 = 11.47, rounded to 11, made even
  EXPECT_EQ(rows[0].record.ViewCropUp, 0);

  // With no row focused, the Edit menu's Crop takes the first.
  window->List().setCurrentIndex(QModelIndex());
  // With no current index and no selection, the Edit menu's Crop takes row 0, selects it, and
  // leaves no dialog behind once closed.
  window->List().clearSelection();
  poll.start(10);
  window->Actions().crop->trigger();
  poll.stop();
  EXPECT_EQ(shownFile.toStdString(), first);
  EXPECT_EQ(window->List().SelectedRows(), std::vector<int>{0});
  EXPECT_EQ(rows[0].record.ViewCropUp, 12);
  EXPECT_EQ(window->CropDialog(), nullptr);

  // Cancel leaves the row as it was.
  QTimer cancel;
  // Sets a margin and cancels, so the row's Up must stay the 12 confirmed before.
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    TfrmCrop* dialog = window->CropDialog();
    if (dialog == nullptr || !dialog->isVisible() || !dialog->Opened())
      return;
    dialog->spedUp().setValue(30);
    dialog->btnCancel().click();
  });
  cancel.start(10);
  window->Actions().popupCrop->trigger();
  cancel.stop();
  EXPECT_EQ(rows[0].record.ViewCropUp, 12);
  // None of the three dialogs raised a warning, and any that came are printed here.
  EXPECT_TRUE(warnings_.isEmpty()) << warnings_.join("\n").toStdString();
}

}  // namespace
}  // namespace qiro
