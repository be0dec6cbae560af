#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/preview_texts.h"
#include "gui/batch_list_model.h"
#include "gui/batch_list_panel.h"
#include "gui/dialogs/trim_dialog.h"
#include "gui/main_window.h"
#include "gui/preview_panel.h"
#include "gui/widgets/marked_position_bar.h"
#include "gui/widgets/player_host.h"
#include "gui_test_support.h"
#include "media/main_thread.h"

namespace qiro {
namespace {

constexpr std::int64_t kSecond = 1000000;

QString Time(std::int64_t microseconds) {
  return QString::fromStdString(FormatPosition(microseconds));
}

// The dialog with its player on SDL's dummy drivers; the player's reports reach it through the
// event loop, as in the program.
class TrimDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    TGlobalObject global;
    folder_.Install(global);
    SetMainThreadWakeup([] {
      QMetaObject::invokeMethod(
          qApp, [] { ServeMainThreadCalls(); }, Qt::QueuedConnection);
    });
  }
  void TearDown() override { SetMainThreadWakeup(nullptr); }

  std::unique_ptr<TfrmTrim> Dialog() {
    auto dialog = std::make_unique<TfrmTrim>();
    dialog->warn = [this](const QString& text) { warnings_ << text; };
    return dialog;
  }
  // Shows the dialog on the file and waits until playback has gone past `position`.
  static void ShowPlaying(TfrmTrim& dialog, std::int64_t position) {
    dialog.show();
    ASSERT_TRUE(dialog.Opened());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dialog.Player().CurrentPosition() > position; }, 5000));
  }
  // Pauses and waits until the position stands still.
  static std::int64_t PauseAndSettle(TfrmTrim& dialog) {
    dialog.imgbtnpause().click();
    std::int64_t position = -2;
    for (int i = 0; i < 50 && position != dialog.Player().CurrentPosition(); ++i) {
      position = dialog.Player().CurrentPosition();
      QTest::qWait(100);
    }
    return position;
  }
  static void ClickBarAt(TfrmTrim& dialog, double fraction) {
    TMarkedPositionBar& bar = dialog.trcPreview();
    QTest::mouseClick(&bar, Qt::LeftButton, {},
                      QPoint(int(bar.width() * fraction), bar.height() / 2));
  }

  test::TScopedEnvironment video_{"SDL_VIDEODRIVER", "dummy"};
  test::TScopedEnvironment audio_{"SDL_AUDIODRIVER", "dummy"};
  test::TWindowTestFolder folder_;
  QStringList warnings_;
};

TEST_F(TrimDialog, ShowsTheFileWithTheRowsTrim) {
  const auto dialog = Dialog();
  const std::string clip = folder_.Clip("clip.mp4", 4.0);
  dialog->SetSource(clip, 1 * kSecond, 2 * kSecond);
  dialog->show();
  ASSERT_TRUE(dialog->Opened()) << warnings_.join("\n").toStdString();

  EXPECT_EQ(dialog->size(), QSize(598, 460));
  EXPECT_EQ(dialog->imgPreview().size(), QSize(564, 275));
  EXPECT_EQ(dialog->Player().ScreenWidth(), 564);
  EXPECT_EQ(dialog->Player().ScreenHeight(), 275);
  EXPECT_EQ(dialog->windowTitle().toStdString(),
            clip.size() <= 50 ? clip : "Trim   " + clip.substr(0, 50) + "...mp4  ");
  const std::int64_t duration = dialog->Marks().duration;
  EXPECT_NEAR(double(duration), 4.0 * kSecond, 0.1 * kSecond);
  EXPECT_EQ(dialog->lblLength().text(), "Duration:    " + Time(duration));
  EXPECT_EQ(dialog->Marks().start, 1 * kSecond);
  EXPECT_EQ(dialog->Marks().end, 3 * kSecond);
  EXPECT_EQ(dialog->edtStart().text(), "00:00:01.000");
  EXPECT_EQ(dialog->edtTrimLength().text(), "00:00:03.000");
  // The marked span on the bar, whose range is its width in pixels.
  TMarkedPositionBar& bar = dialog->trcPreview();
  EXPECT_EQ(bar.maximum(), 564);
  EXPECT_EQ(bar.SelectionStart(), int(564 * kSecond / duration));
  EXPECT_EQ(bar.SelectionEnd(), int(564 * 3 * kSecond / duration));
  EXPECT_TRUE(bar.ThumbVisible());
  EXPECT_FALSE(dialog->imgbtnPlay().isEnabled());
  EXPECT_TRUE(dialog->imgbtnpause().isEnabled());

  // The bar and the time follow playback.
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar.value() > 60; }, 5000));
  EXPECT_TRUE(dialog->lblPTS().text().startsWith("Time:    00:00:0"))
      << dialog->lblPTS().text().toStdString();

  // Cancel writes nothing and ends playback.
  dialog->btnCancel().click();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_TRUE(dialog->Player().IsPaused());  // nothing plays
  EXPECT_TRUE(warnings_.isEmpty());
}

TEST_F(TrimDialog, MarksAtThePlayingPositionBecomeTheTrim) {
  const auto dialog = Dialog();
  dialog->SetSource(folder_.Clip("clip.mp4", 4.0), 0, 0);
  ShowPlaying(*dialog, kSecond / 2);
  const std::int64_t start = PauseAndSettle(*dialog);
  dialog->btnSetStart().click();
  EXPECT_EQ(dialog->Marks().start, start);
  EXPECT_EQ(dialog->edtStart().text(), Time(start));
  TMarkedPositionBar& bar = dialog->trcPreview();
  EXPECT_EQ(bar.SelectionStart(), bar.value());

  // Over to three quarters of the file with the bar; the end is marked there.
  ClickBarAt(*dialog, 0.75);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return dialog->Player().CurrentPosition() > 2 * kSecond + kSecond / 2; }, 5000));
  const std::int64_t end = PauseAndSettle(*dialog);
  EXPECT_LT(end, 3 * kSecond + kSecond / 2);
  dialog->btnSetEnd().click();
  EXPECT_EQ(dialog->Marks().end, end);
  EXPECT_EQ(dialog->edtTrimLength().text(), Time(end));
  EXPECT_EQ(bar.SelectionEnd(), bar.value());
  EXPECT_GT(bar.SelectionEnd(), bar.SelectionStart());

  dialog->btnOk().click();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->Confirmation().trimStart, start);
  EXPECT_EQ(dialog->Confirmation().trimLength, end - start);
  EXPECT_EQ(dialog->Confirmation().shownSeconds, (end - start) / kSecond);
}

TEST_F(TrimDialog, ResetMarksTheWholeFile) {
  const auto dialog = Dialog();
  dialog->SetSource(folder_.Clip("clip.mp4", 2.0), kSecond / 2, kSecond);
  dialog->show();
  ASSERT_TRUE(dialog->Opened());
  const std::int64_t duration = dialog->Marks().duration;
  dialog->btnDefault().click();
  EXPECT_EQ(dialog->edtStart().text(), "00:00:00");
  EXPECT_EQ(dialog->edtTrimLength().text(), Time(duration));
  EXPECT_EQ(dialog->trcPreview().SelectionStart(), 0);
  EXPECT_EQ(dialog->trcPreview().SelectionEnd(), 564);
  dialog->btnOk().click();
  EXPECT_EQ(dialog->Confirmation().trimStart, 0);
  EXPECT_EQ(dialog->Confirmation().trimLength, 0);
  EXPECT_EQ(dialog->Confirmation().shownSeconds, duration / kSecond);
}

// The bar holds still under the mouse; the release seeks, and playback moves the bar again once
// the player has settled.
TEST_F(TrimDialog, DraggingTheBarSeeksOnRelease) {
  const auto dialog = Dialog();
  dialog->SetSource(folder_.Clip("clip.mp4", 4.0), 0, 0);
  ShowPlaying(*dialog, kSecond / 5);
  TMarkedPositionBar& bar = dialog->trcPreview();
  const QPoint middle(bar.width() / 2, bar.height() / 2);
  QTest::mousePress(&bar, Qt::LeftButton, {}, middle);
  EXPECT_TRUE(dialog->Dragging());
  const int held = bar.value();
  EXPECT_NEAR(held, 282, 20);
  QTest::qWait(400);  // playing on: reports arrive, the thumb stays
  EXPECT_EQ(bar.value(), held);
  EXPECT_LT(dialog->Player().CurrentPosition(), 1500000);

  QTest::mouseRelease(&bar, Qt::LeftButton, {}, middle);
  EXPECT_TRUE(dialog->Dragging());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->Dragging(); }, 1000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->Player().CurrentPosition() >= 1800000; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar.value() > held; }, 5000));
  EXPECT_TRUE(warnings_.isEmpty());
}

// Paused, a click on the bar seeks to the key picture before it: once the player has settled,
// the thumb shows where it landed, and so does a mark set there.
TEST_F(TrimDialog, AfterASeekTheBarShowsWhereThePlayerLanded) {
  const auto dialog = Dialog();
  dialog->SetSource(folder_.Clip("clip.mp4", 4.0), 0, 0);
  ShowPlaying(*dialog, kSecond / 5);
  PauseAndSettle(*dialog);
  TMarkedPositionBar& bar = dialog->trcPreview();
  ClickBarAt(*dialog, 0.3);  // 1.2 s, between key pictures
  const int clicked = bar.value();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->Dragging(); }, 1000));
  const std::int64_t landed = PauseAndSettle(*dialog);
  ASSERT_LT(landed, 1150000);
  const int expected = BarPositionOfTime(landed, dialog->Marks().duration, bar.maximum());
  ASSERT_NE(expected, clicked);
  EXPECT_EQ(bar.value(), expected);
  dialog->btnSetStart().click();
  EXPECT_EQ(dialog->Marks().start, landed);
  EXPECT_EQ(bar.SelectionStart(), expected);
}

// At the end of playback the file is rewound and paused; a mark at position 0 changes nothing,
// so only Reset clears a start.
TEST_F(TrimDialog, TheEndRewindsAndSetStartAtZeroDoesNothing) {
  const auto dialog = Dialog();
  dialog->SetSource(folder_.Clip("clip.mp4", 1.5), 0, 0);
  ShowPlaying(*dialog, kSecond / 4);
  dialog->btnSetStart().click();
  const std::int64_t start = dialog->Marks().start;
  ASSERT_GT(start, 0);
  ASSERT_NE(dialog->trcPreview().SelectionStart(), 0);

  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->imgbtnPlay().isEnabled(); }, 10000));
  TMarkedPositionBar& bar = dialog->trcPreview();
  EXPECT_FALSE(dialog->imgbtnpause().isEnabled());
  EXPECT_FALSE(bar.isEnabled());
  EXPECT_EQ(bar.value(), 0);
  EXPECT_EQ(bar.SelectionStart(), 0);
  EXPECT_EQ(bar.SelectionEnd(), 0);
  EXPECT_EQ(dialog->lblLength().text(), "00:00:00");
  EXPECT_TRUE(dialog->Player().IsPaused());
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->Player().CurrentPosition() == 0; }, 5000))
      << dialog->Player().CurrentPosition();

  dialog->btnSetStart().click();
  EXPECT_EQ(dialog->Marks().start, start);
  EXPECT_EQ(dialog->edtStart().text(), Time(start));

  // Play starts it again from the beginning, with the duration and the marked span back.
  dialog->imgbtnPlay().click();
  EXPECT_TRUE(bar.isEnabled());
  EXPECT_FALSE(dialog->imgbtnPlay().isEnabled());
  const std::int64_t duration = dialog->Marks().duration;
  EXPECT_EQ(dialog->lblLength().text(), "Duration:    " + Time(duration));
  EXPECT_EQ(bar.SelectionStart(), BarPositionOfTime(start, duration, bar.maximum()));
  EXPECT_EQ(bar.SelectionEnd(), bar.maximum());
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->Player().CurrentPosition() > 0; }, 5000));
}

// A press held on the bar while the file plays out: the end takes the bar away from the mouse,
// and playing again moves it with playback.
TEST_F(TrimDialog, TheEndOfPlaybackEndsADragOnTheBar) {
  const auto dialog = Dialog();
  dialog->SetSource(folder_.Clip("clip.mp4", 1.0), 0, 0);
  ShowPlaying(*dialog, kSecond / 10);
  TMarkedPositionBar& bar = dialog->trcPreview();
  const QPoint near(bar.width() / 10, bar.height() / 2);
  QTest::mousePress(&bar, Qt::LeftButton, {}, near);
  ASSERT_TRUE(dialog->Dragging());
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->imgbtnPlay().isEnabled(); }, 10000));
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, near);  // the bar is off: it never sees this
  EXPECT_FALSE(dialog->Dragging());

  dialog->imgbtnPlay().click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar.value() > bar.maximum() / 3; }, 5000))
      << bar.value();
}

TEST_F(TrimDialog, AFileThatCannotPlayLeavesNothingToConfirm) {
  const auto dialog = Dialog();
  test::WriteText(folder_.folder.File("junk.mp4"), std::string(3000, 'j'));
  // A show after a good one keeps nothing of it.
  dialog->SetSource(folder_.Clip("clip.mp4", 1.0), 0, 0);
  dialog->show();
  ASSERT_TRUE(dialog->Opened());
  dialog->reject();

  dialog->SetSource(folder_.folder.File("junk.mp4"), 5 * kSecond, 2 * kSecond);
  dialog->show();
  EXPECT_FALSE(dialog->Opened());
  EXPECT_TRUE(dialog->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !warnings_.isEmpty(); }, 2000));
  // The reason follows the file's name once.
  const QString junk = QString::fromStdString(folder_.folder.File("junk.mp4"));
  EXPECT_TRUE(warnings_[0].startsWith("Cannot play " + junk + ": ")) << warnings_[0].toStdString();
  EXPECT_EQ(warnings_[0].count(junk), 1) << warnings_[0].toStdString();
  EXPECT_EQ(dialog->windowTitle().toStdString(), TrimCaption(folder_.folder.File("junk.mp4")));
  EXPECT_TRUE(dialog->lblPTS().text().isEmpty());
  EXPECT_TRUE(dialog->lblLength().text().isEmpty());
  EXPECT_EQ(dialog->edtStart().text(), "0");
  EXPECT_EQ(dialog->edtTrimLength().text(), "0");
  EXPECT_EQ(dialog->trcPreview().SelectionEnd(), 0);
  EXPECT_FALSE(dialog->trcPreview().ThumbVisible());
  for (QWidget* off : std::initializer_list<QWidget*>{
           &dialog->btnOk(), &dialog->btnSetStart(), &dialog->btnSetEnd(), &dialog->btnDefault(),
           &dialog->imgbtnPlay(), &dialog->imgbtnpause(), &dialog->trcPreview()})
    EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
  dialog->btnCancel().click();
  EXPECT_FALSE(dialog->isVisible());
}

// The main window opens the dialog on the selected row with the preview stopped; OK writes the
// row's trim and its "Trimmed Length", Cancel nothing.
TEST_F(TrimDialog, TheMainWindowsTrimCommandEditsTheSelectedRow) {
  auto window = std::make_unique<TMainWindow>();
  window->SetWarning([this](const QString&, const QString& text) { warnings_ << text; });
  window->show();
  const std::string first = folder_.Clip("first.mp4", 1.0);
  const std::string second = folder_.Clip("second.mp4", 3.0);
  ASSERT_EQ(window->AddFiles({QString::fromStdString(first), QString::fromStdString(second)}), 2);
  TBatchListModel& model = window->Model();
  TlvFilesRecord& record = model.Batch().Rows()[1].record;
  record.TrimStart = kSecond;
  record.TrimLength = kSecond;
  window->List().SelectRow(1);
  window->Preview().PlayFile(first);
  ASSERT_EQ(window->Preview().State(), TPreviewState::Playing);

  // What the dialog finds when it opens, and what the user does there.
  std::function<void(TfrmTrim&)> user;
  struct {
    std::string file;
    std::int64_t start = -1, end = -1;
  } seen;
  bool previewWasStopped = false;
  const auto answer = [&] {
    QTimer::singleShot(0, [&] {
      TfrmTrim& dialog = window->TrimDialog();
      ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isVisible(); }, 5000));
      previewWasStopped = window->Preview().State() == TPreviewState::Stopped;
      seen = {dialog.Player().FileName(), dialog.Marks().start, dialog.Marks().end};
      user(dialog);
    });
  };

  user = [](TfrmTrim& dialog) { dialog.btnOk().click(); };
  answer();
  window->Actions().popupTrim->trigger();
  EXPECT_TRUE(previewWasStopped);
  EXPECT_EQ(seen.file, second);
  EXPECT_EQ(seen.start, kSecond);
  EXPECT_EQ(seen.end, 2 * kSecond);
  EXPECT_EQ(record.TrimStart, kSecond);
  EXPECT_EQ(record.TrimLength, kSecond);
  EXPECT_EQ(model.index(1, TBatchListModel::clTrimmedLength).data().toString(), "1");

  // Created once and kept.
  TfrmTrim* const created = &window->TrimDialog();
  user = [](TfrmTrim& dialog) {
    dialog.btnDefault().click();
    dialog.btnCancel().click();
  };
  answer();
  window->Actions().trim->trigger();
  EXPECT_EQ(&window->TrimDialog(), created);
  EXPECT_EQ(record.TrimStart, kSecond);
  EXPECT_EQ(record.TrimLength, kSecond);

  user = [](TfrmTrim& dialog) {
    dialog.btnDefault().click();
    dialog.btnOk().click();
  };
  answer();
  window->Actions().trim->trigger();
  EXPECT_EQ(record.TrimStart, 0);
  EXPECT_EQ(record.TrimLength, 0);
  EXPECT_EQ(model.index(1, TBatchListModel::clTrimmedLength).data().toString(), "3");
  EXPECT_EQ(model.index(0, TBatchListModel::clTrimmedLength).data().toString(), "1");
  EXPECT_TRUE(warnings_.isEmpty()) << warnings_.join("\n").toStdString();
}

// With several rows selected, the dialog takes the first of them, wherever the focus is.
TEST_F(TrimDialog, TheTrimCommandTakesTheFirstSelectedRow) {
  auto window = std::make_unique<TMainWindow>();
  window->SetWarning([this](const QString&, const QString& text) { warnings_ << text; });
  window->show();
  const std::string first = folder_.Clip("first.mp4");
  const std::string second = folder_.Clip("second.mp4");
  const std::string third = folder_.Clip("third.mp4");
  ASSERT_EQ(window->AddFiles({QString::fromStdString(first), QString::fromStdString(second),
                              QString::fromStdString(third)}),
            3);
  TBatchListPanel& list = window->List();
  list.SelectRow(2);
  list.selectionModel()->select(window->Model().index(1, 0),
                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
  ASSERT_EQ(list.currentIndex().row(), 2);

  std::string seen;
  QTimer::singleShot(0, [&] {
    TfrmTrim& dialog = window->TrimDialog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isVisible(); }, 5000));
    seen = dialog.Player().FileName();
    dialog.btnCancel().click();
  });
  window->Actions().trim->trigger();
  EXPECT_EQ(seen, second);
}

}  // namespace
}  // namespace qiro
