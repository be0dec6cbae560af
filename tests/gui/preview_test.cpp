/*
 * Tests the preview panel. It first checks that a pure table maps each preview state to the
 * controls it enables. The fixture tests then play short clips from the test folder through the
 * real player, using SDL's dummy video and audio drivers. SetUp points the snapshot setting at a
 * "snaps" subfolder. It also routes main-thread wakeups to a queued call on Qt's event loop, so
 * the player's reports are served while a test waits in QTest::qWaitFor or qWait. Panel() builds a
 * shown panel whose log, warning and folder-opening callbacks append to lists that the tests
 * inspect. The last two tests drive the main window and its batch session's snapshot.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "app/snapshots.h"
#include "gui/batch_list_model.h"
#include "gui/batch_list_panel.h"
#include "gui/dialogs/progress_dialog.h"
#include "gui/main_window.h"
#include "gui/preview_panel.h"
#include "gui/widgets/player_host.h"
#include "gui/widgets/position_bar.h"
#include "gui_test_support.h"
#include "media/main_thread.h"

namespace qiro {
namespace {

namespace fs = std::filesystem;

// Stopped enables only Play. Playing enables everything but Play. Paused enables everything but
// Pause. The position bar is enabled exactly when Stop and Capture are.
TEST(PreviewControls, ButtonsFollowTheState) {
  struct TCase {
    TPreviewState state;
    bool play, pause, stop, capture, bar;
  };
  const TCase cases[] = {
      {TPreviewState::Stopped, true, false, false, false, false},
      {TPreviewState::Playing, false, true, true, true, true},
      {TPreviewState::Paused, true, false, true, true, true},
  };
  for (const TCase& c : cases) {
    const TPreviewControls controls = PreviewControlsOf(c.state);
    EXPECT_EQ(controls.play, c.play);
    EXPECT_EQ(controls.pause, c.pause);
    EXPECT_EQ(controls.stop, c.stop);
    EXPECT_EQ(controls.capture, c.capture);
    EXPECT_EQ(controls.positionBar, c.bar);
  }
}

// The panel with the player on SDL's dummy drivers; the player's reports reach it through the
// event loop, as in the program.
class Preview : public ::testing::Test {
 protected:
  // A local TGlobalObject installs the folder and writes the snapshot folder before any panel is
  // made, so every panel reads the "snaps" path.
  void SetUp() override {
    TGlobalObject global;
    folder_.Install(global);
    std::filesystem::create_directories(Snaps());
    global.Settings().WriteString(kSettingsSection, kSnapshotFolderKey, Snaps());
    // The wakeup may come from a player thread. The queued invocation on qApp runs
    // ServeMainThreadCalls later in the GUI thread, while the test spins the loop.
    SetMainThreadWakeup([] {
      QMetaObject::invokeMethod(
          qApp, [] { ServeMainThreadCalls(); }, Qt::QueuedConnection);
    });
  }
  // Cleared so the wakeup does not point into a finished test's event loop.
  void TearDown() override { SetMainThreadWakeup(nullptr); }

  // Each call builds a fresh panel that reads the current settings. The volume test relies on this
  // when it changes settings between panels. The callbacks are set before LoadLibraries and
  // Reload, so anything reported from then on is recorded.
  std::unique_ptr<TPreviewPanel> Panel() {
    auto panel = std::make_unique<TPreviewPanel>(global_);
    panel->log = [this](const QString& line) { log_ << line; };
    panel->warn = [this](const QString& text) { warnings_ << text; };
    panel->openFolder = [this](const QString& folder) { opened_ << folder; };
    panel->show();
    EXPECT_TRUE(panel->LoadLibraries());
    panel->Reload();
    return panel;
  }
  std::string Snaps() const { return folder_.folder.File("snaps"); }
  // Checks the panel's state and also that each widget's enabled flag matches the table for that
  // state.
  void ExpectControls(TPreviewPanel& panel, TPreviewState state) {
    const TPreviewControls controls = PreviewControlsOf(state);
    EXPECT_EQ(panel.State(), state);
    EXPECT_EQ(panel.PlayButton().isEnabled(), controls.play);
    EXPECT_EQ(panel.PauseButton().isEnabled(), controls.pause);
    EXPECT_EQ(panel.StopButton().isEnabled(), controls.stop);
    EXPECT_EQ(panel.CaptureButton().isEnabled(), controls.capture);
    EXPECT_EQ(panel.PositionBar().isEnabled(), controls.positionBar);
  }

  // Members are built in declaration order, so both SDL drivers are set before the folder and
  // global object are built.
  test::TScopedEnvironment video_{"SDL_VIDEODRIVER", "dummy"};
  test::TScopedEnvironment audio_{"SDL_AUDIODRIVER", "dummy"};
  test::TWindowTestFolder folder_;
  TGlobalObject global_;
  QStringList log_, warnings_, opened_;
};

TEST_F(Preview, PlaysToTheEndAndReturnsToStopped) {
  const auto panel = Panel();
  ExpectControls(*panel, TPreviewState::Stopped);
  EXPECT_EQ(panel->VideoArea().size(), QSize(256, 183));
  panel->PlayFile(folder_.Clip("clip.mp4", 1.0));
  ExpectControls(*panel, TPreviewState::Playing);
  EXPECT_TRUE(panel->VideoPanel().isVisible());
  EXPECT_EQ(panel->Player().ScreenWidth(), 256);
  EXPECT_EQ(panel->Player().ScreenHeight(), 183);
  EXPECT_EQ(panel->DurationLabel().text(), "0:00:01");
  // One position-bar step per pixel: the maximum is set to the bar's width.
  EXPECT_EQ(panel->PositionBar().maximum(), panel->PositionBar().width());
  EXPECT_TRUE(panel->PositionBar().ThumbVisible());
  // Exactly one log line reports the clip's duration, here just over one second.
  EXPECT_TRUE(log_.filter("duration: 1.").size() == 1) << log_.join("\n").toStdString();

  // The elapsed text has a fixed "HH:MM:SS.mmm" width, as the next check confirms, so string
  // comparison orders it like time.
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->ElapsedLabel().text() > "00:00:00.300"; }, 5000));
  EXPECT_EQ(panel->ElapsedLabel().text().size(), 12);
  // The one-second clip ends on its own; the panel must go back to Stopped without a Stop call.
  // The duration label then resets to "00:00:00", not the "0:00:01" format it had while playing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->State() == TPreviewState::Stopped; }, 10000));
  ExpectControls(*panel, TPreviewState::Stopped);
  EXPECT_EQ(panel->PositionBar().value(), 0);
  EXPECT_EQ(panel->ElapsedLabel().text(), "00:00:00");
  EXPECT_EQ(panel->DurationLabel().text(), "00:00:00");
  // Rewound and paused at the start, ready to play again.
  EXPECT_TRUE(panel->Player().IsPaused());
  EXPECT_TRUE(warnings_.isEmpty());
}

TEST_F(Preview, PauseResumeStopAndCapture) {
  const auto panel = Panel();
  // Play() takes its file from currentFile; here it is a three-second clip.
  panel->currentFile = [this] { return folder_.Clip("clip.mp4", 3.0); };
  panel->Play();
  ASSERT_EQ(panel->State(), TPreviewState::Playing);
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->ElapsedLabel().text() > "00:00:00.500"; }, 5000));
  panel->Pause();
  ExpectControls(*panel, TPreviewState::Paused);
  // Gives queued player reports time to run before the capture.
  QTest::qWait(100);

  // A capture writes the full picture at the clip's 96x64 size and a small JPEG at the 256x183
  // video area. It then opens the snapshot folder, which is passed with a trailing slash.
  panel->Capture();
  EXPECT_EQ(opened_, QStringList{QString::fromStdString(Snaps() + "/")});
  const QImage full(QString::fromStdString(Snaps() + "/" + kSnapshotFullBmp));
  const QImage small(QString::fromStdString(Snaps() + "/" + kSnapshotSmallJpg));
  ASSERT_EQ(full.size(), QSize(96, 64));
  ASSERT_EQ(small.size(), QSize(256, 183));
  // The BMP is converted to BGR byte order and copied row by row, three bytes a pixel, into a
  // TBitmap24, so ReadFrameNumber can read the frame number drawn into the picture.
  TBitmap24 picture(full.width(), full.height());
  const QImage bgr = full.convertToFormat(QImage::Format_BGR888);
  for (int y = 0; y < full.height(); ++y)
    std::memcpy(picture.ScanLine(y), bgr.constScanLine(y), std::size_t(full.width()) * 3);
  const int frame = fixture::ReadFrameNumber(picture);
  EXPECT_GE(frame, 10);  // half a second and more of 25 pictures a second
  EXPECT_LE(frame, 50);

  panel->Play();
  ExpectControls(*panel, TPreviewState::Playing);
  // Stop hides the video panel and resets both labels.
  panel->Stop();
  ExpectControls(*panel, TPreviewState::Stopped);
  EXPECT_FALSE(panel->VideoPanel().isVisible());
  EXPECT_EQ(panel->ElapsedLabel().text(), "00:00:00");
  EXPECT_EQ(panel->DurationLabel().text(), "00:00:00");
  // Nothing on the screen: capture is off, and a capture saves nothing.
  fs::remove_all(Snaps());
  panel->Capture();
  EXPECT_FALSE(fs::exists(Snaps()));
}

// A four-second clip: a click at the bar's middle should seek to about 2 s. The window of 1.7 s to
// 2.4 s allows for seek accuracy. The panel stays paused afterwards.
TEST_F(Preview, ReleasingTheMouseOnThePositionBarSeeks) {
  const auto panel = Panel();
  panel->PlayFile(folder_.Clip("long.mp4", 4.0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->ElapsedLabel().text() > "00:00:00.100"; }, 5000));
  panel->Pause();
  TPositionBar& bar = panel->PositionBar();
  // A click on the groove's middle puts the thumb there; the release seeks.
  QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(bar.width() / 2, bar.height() / 2));
  // The thumb must land within 5% of the bar's maximum from its middle.
  EXPECT_NEAR(bar.value(), bar.maximum() / 2, bar.maximum() / 20);
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->ElapsedLabel().text() >= "00:00:01.700"; }, 5000))
      << panel->ElapsedLabel().text().toStdString();
  EXPECT_LT(panel->ElapsedLabel().text(), "00:00:02.400");
  EXPECT_EQ(panel->State(), TPreviewState::Paused);
}

// With no current file, Play asks for files once and stays stopped. It leaves a pending-play flag
// that reads true once and is cleared by the first read.
TEST_F(Preview, PlayOnAnEmptyListAsksForFilesOnce) {
  const auto panel = Panel();
  int asked = 0;
  panel->currentFile = [] { return std::string(); };
  panel->addFiles = [&] { ++asked; };
  panel->Play();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(panel->State(), TPreviewState::Stopped);
  EXPECT_TRUE(panel->TakePendingPlay());
  EXPECT_FALSE(panel->TakePendingPlay());
}

TEST_F(Preview, AFileThatCannotPlayIsReported) {
  const auto panel = Panel();
  // 3000 bytes of one letter: a file with an .mp4 name that the player cannot open.
  test::WriteText(folder_.folder.File("junk.mp4"), std::string(3000, 'j'));
  panel->PlayFile(folder_.folder.File("junk.mp4"));
  // A failed open leaves the controls at Stopped and gives a single warning.
  ExpectControls(*panel, TPreviewState::Stopped);
  ASSERT_EQ(warnings_.size(), 1);
  EXPECT_TRUE(warnings_[0].startsWith("Cannot play ")) << warnings_[0].toStdString();
}

TEST_F(Preview, VolumeAndMuteAreKeptInTheSettings) {
  const TIniFile settings = global_.Settings();
  struct TCase {
    const char* stored;
    int shown;
  };
  // Cases in order: nothing stored yet shows 0; "100" shows 100; "200" and "-1", both outside the
  // slider's 0 to 128 range, show 64. Each value is written before a new panel reads it, and the
  // player gets the same volume.
  for (const TCase& c : {TCase{nullptr, 0}, TCase{"100", 100}, TCase{"200", 64}, TCase{"-1", 64}}) {
    if (c.stored != nullptr)
      settings.WriteString(kSettingsSection, "volume", c.stored);
    const auto panel = Panel();
    EXPECT_EQ(panel->VolumeSlider().value(), c.shown) << (c.stored ? c.stored : "none");
    EXPECT_EQ(panel->Player().AudioVolume(), c.shown);
  }
  // Mute is stored as "1" or "0". Clicking the box both unmutes the player and writes "0".
  settings.WriteString(kSettingsSection, "mute", "1");
  const auto panel = Panel();
  EXPECT_TRUE(panel->MuteBox().isChecked());
  EXPECT_TRUE(panel->Player().Mute());
  panel->MuteBox().click();
  EXPECT_FALSE(panel->Player().Mute());
  EXPECT_EQ(settings.ReadString(kSettingsSection, "mute", ""), "0");
  // Moving the slider sets the player's volume and stores it at once.
  panel->VolumeSlider().setValue(90);
  EXPECT_EQ(panel->Player().AudioVolume(), 90);
  EXPECT_EQ(settings.ReadInteger(kSettingsSection, "volume", -1), 90);
  EXPECT_EQ(panel->VolumeSlider().maximum(), 128);
}

TEST_F(Preview, TheMainWindowPreviewsARowAndStopsWhenTheListEmpties) {
  auto window = std::make_unique<TMainWindow>();
  window->SetWarning([this](const QString&, const QString& text) { warnings_ << text; });
  window->show();
  const std::string clip = folder_.Clip("row.mp4", 3.0);
  ASSERT_EQ(window->AddFiles({QString::fromStdString(clip)}), 1);
  TPreviewPanel& panel = window->Preview();

  // Enter on the row, as a double click.
  QApplication::setActiveWindow(window.get());
  // Focus and the active window make the Return key go to the list.
  window->List().setFocus();
  window->List().SelectRow(0);
  QTest::keyClick(&window->List(), Qt::Key_Return);
  EXPECT_EQ(panel.State(), TPreviewState::Playing);
  EXPECT_EQ(panel.Player().FileName(), clip);

  // Removing the last row stops the preview.
  window->List().SelectRow(0);
  // Removing the only row empties the list, which must stop and hide the preview.
  window->RemoveClick();
  EXPECT_EQ(panel.State(), TPreviewState::Stopped);
  EXPECT_FALSE(panel.VideoPanel().isVisible());
  EXPECT_TRUE(warnings_.isEmpty()) << warnings_.join("\n").toStdString();
}

// The batch session keeps the last preview picture it was handed. SaveSnapshot writes that picture
// and a small copy fitted like the progress window's view.
TEST_F(Preview, TheProgressWindowsSnapshotSavesTheLivePicture) {
  auto window = std::make_unique<TMainWindow>();
  window->show();
  TBatchSession& session = window->Session();
  // Before the first picture arrived there is nothing to save.
  session.SaveSnapshot();
  // SetUp already created the snapshot folder, so it exists but must stay empty.
  EXPECT_TRUE(fs::is_empty(Snaps()));

  // A square frame: the window shows it full height, with the background beside it.
  TBitmap24 frame(100, 100);
  // TBitmap24 rows hold bytes in blue, green, red order.
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      std::uint8_t* pixel = frame.ScanLine(y) + 3 * x;
      pixel[0] = 0;                 // blue
      pixel[1] = x < 50 ? 200 : 0;  // green on the left
      pixel[2] = x < 50 ? 0 : 200;  // red on the right
    }
  }
  TPreviewInfo info;
  info.Bitmap = &frame;
  session.HandlePreview(info);
  // With "snapJpg" set to "0" the small snapshot is written as a BMP, so the small file is read
  // back under kSnapshotSmallBmp.
  window->Global().Settings().WriteString(kSettingsSection, "snapJpg", "0");
  session.SaveSnapshot();
  EXPECT_TRUE(opened_.isEmpty());  // the folder is not opened from the progress window
  const QImage full(QString::fromStdString(Snaps() + "/" + kSnapshotFullBmp));
  const QImage small(QString::fromStdString(Snaps() + "/" + kSnapshotSmallBmp));
  ASSERT_EQ(full.size(), QSize(100, 100));
  EXPECT_EQ(full.pixelColor(10, 10), QColor(0, 200, 0));
  EXPECT_EQ(full.pixelColor(90, 90), QColor(200, 0, 0));
  // What the window shows: the frame fitted into its picture, with the background beside it.
  ASSERT_EQ(small.size(), QSize(372, 210));
  EXPECT_EQ(small.pixelColor(120, 105), QColor(0, 200, 0));
  EXPECT_EQ(small.pixelColor(250, 105), QColor(200, 0, 0));
  EXPECT_EQ(small.pixelColor(20, 105), QColor(0xA6, 0xCA, 0xF0));
}

}  // namespace
}  // namespace qiro
