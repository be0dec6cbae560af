/*
 * Checks the main window as a first start. Open installs fresh settings into the test's own data
 * folder, then swaps the window's warning and question boxes and the session's end actions for
 * lambdas that record into string lists. No modal box ever blocks a test, and answer_ decides what
 * every question returns. The tests cover the initial shell, field colours, colour schemes,
 * dropped folders and a close attempted during a running batch.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "app/format_table.h"
#include "clip_reader.h"
#include "gui/batch_list_panel.h"
#include "gui/color_schemes.h"
#include "gui/dialogs/progress_dialog.h"
#include "gui/format_picker.h"
#include "gui/main_window.h"
#include "gui_test_support.h"

namespace qiro {
namespace {

class MainWindow : public ::testing::Test {
 protected:
  // The window of a first start, with the output going to the test's folder.
  std::unique_ptr<TMainWindow> Open() {
    // A separate global object writes the installation; the window reads the same settings from
    // the data folder, as the stored format code checked below shows.
    TGlobalObject global;
    folder_.Install(global);
    auto window = std::make_unique<TMainWindow>();
    window->SetWarning([this](const QString&, const QString& text) { warnings_ << text; });
    window->SetQuestion([this](const QString&, const QString& text) {
      questions_ << text;
      return answer_;
    });
    // The first end action receives the folder to open; the second fails the test if it ever runs.
    window->Session().SetEndActions(
        {[this](const QString& folder) { openedFolders_ << folder; }, [] { FAIL(); }});
    window->show();
    return window;
  }

  test::TWindowTestFolder folder_;
  QStringList warnings_;
  QStringList questions_;
  QStringList openedFolders_;
  bool answer_ = false;
};

TEST_F(MainWindow, FirstStartShowsTheShellWithCollapsedGroups) {
  const auto window = Open();
  EXPECT_EQ(window->size(), QSize(786, 480));
  const TGlobalObject& global = window->Global();
  EXPECT_EQ(window->windowTitle().toStdString(),
            "Qiro Vidoz AD Arori Vivuvurod" + TGlobalObject::ReadVersionText());
  EXPECT_EQ(window->Scheme(), 0);
  EXPECT_EQ(window->Picker().Model().rowCount(), 6);
  EXPECT_EQ(window->Picker().List().height(), 140);
  // A fresh installation stores code 1 under its own name, so the two agree.
  EXPECT_EQ(global.Settings().ReadInteger(kSettingsSection, kFormatCodeKey, -1), 1);
  EXPECT_EQ(window->Picker().FormatText().text().toStdString(), FormatNameOf(1));
  EXPECT_EQ(window->Model().columnCount(), 0);
  EXPECT_FALSE(window->Actions().start->isEnabled());
  EXPECT_EQ(window->Actions().fileMenu->title(), "&File");
  EXPECT_FALSE(window->Actions().fileSettings->isVisible());
}

TEST_F(MainWindow, FormatTextAndFolderFieldHaveTheLightBackground) {
  const auto window = Open();
  auto* folderField = window->findChild<QLineEdit*>(QStringLiteral("outputFolder"));
  ASSERT_NE(folderField, nullptr);
  // Both the format text and the output folder field must show the light background.
  for (QWidget* field : {static_cast<QWidget*>(&window->Picker().FormatText()),
                         static_cast<QWidget*>(folderField)}) {
    // Near the right end, past the text and inside the frame.
    const QImage picture = field->grab().toImage();
    // The sampled pixel is 6 pixels in from the right edge at half the height, where no text is
    // drawn.
    EXPECT_EQ(QColor(picture.pixel(picture.width() - 6, picture.height() / 2)),
              QColor(0xF6, 0xF7, 0xF8))
        << field->objectName().toStdString();
  }
}

TEST_F(MainWindow, StoredSchemeOutsideTheSchemesKeepsSchemeZero) {
  {
    TGlobalObject global;
    folder_.Install(global);
    global.Settings().WriteInteger(kSettingsSection, "skinIndex", 9);
  }
  const auto window = Open();
  EXPECT_EQ(window->Scheme(), 0);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(ColorSchemes()[0].window));
  // Emitting aboutToShow lets the menu set its check marks; none is checked because the stored
  // index matched no scheme.
  emit window->Actions().skinMenu->aboutToShow();
  for (QAction* item : window->Actions().skins)
    EXPECT_FALSE(item->isChecked());
  // Triggering a scheme applies its palette to the whole application and stores its index at once.
  window->Actions().skins[3]->trigger();
  EXPECT_EQ(window->Scheme(), 3);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(ColorSchemes()[3].window));
  EXPECT_EQ(window->Global().Settings().ReadInteger(kSettingsSection, "skinIndex", -1), 3);
}

TEST_F(MainWindow, DroppedFolderAddsItsMediaFilesRecursivelyInNameOrder) {
  const auto window = Open();
  folder_.Clip("drop/b.mp4");
  folder_.Clip("drop/a/z.mp4");
  test::WriteText(folder_.folder.File("drop/notes.txt"), "not media");
  test::WriteText(folder_.folder.File("drop/a/broken.avi"), "not media either");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder_.folder.File("drop")))});
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window->List().viewport(), &enter);
  // The drop only follows an accepted drag enter, as in a real drag.
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window->List().viewport(), &drop);

  TBatchListModel& model = window->Model();
  // Only the two clips are added, in name order across levels: drop/a/z.mp4 sorts before
  // drop/b.mp4. The text file is passed over without a warning.
  ASSERT_EQ(model.rowCount(), 2) << warnings_.join("|").toStdString();
  EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString().toStdString(),
            folder_.folder.File("drop/a/z.mp4"));
  EXPECT_EQ(model.data(model.index(1, 0), Qt::DisplayRole).toString().toStdString(),
            folder_.folder.File("drop/b.mp4"));
  // The one file that could not be added is reported in one message, with its reason.
  ASSERT_EQ(warnings_.size(), 1);
  EXPECT_TRUE(warnings_[0].startsWith(
      "This file could not be added:\n" +
      QString::fromStdString(folder_.folder.File("drop/a/broken.avi")) + ": "));
  EXPECT_TRUE(window->Actions().start->isEnabled());
}

TEST_F(MainWindow, NoAtTheCloseQueryLeavesARunningBatchAlone) {
  const auto window = Open();
  const std::string first = folder_.Clip("one.mp4", 1.0);
  const std::string second = folder_.Clip("two.mp4", 1.0);
  ASSERT_EQ(window->AddFiles({QString::fromStdString(first), QString::fromStdString(second)}), 2);

  bool closedDuringBatch = false;
  bool runningAfterNo = false;
  QTimer poll;
  // Polls every 5 ms until the progress window is visible, then tries to close the window once;
  // with answer_ false the question is answered No.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (closedDuringBatch || !window->Session().ProgressWindow().isVisible())
      return;
    closedDuringBatch = true;
    window->close();
    // Read right after close returns, while both tasks are still queued.
    runningAfterNo =
        window->Session().Running() && window->isVisible() && window->Converter().TaskCount() == 2;
  });
  poll.start(5);
  // StartClick returns only after the batch has ended, yet the poll timer's slot still runs
  // meanwhile.
  window->StartClick();  // returns when the batch has ended
  poll.stop();

  EXPECT_TRUE(closedDuringBatch);
  EXPECT_EQ(questions_, QStringList{"Do you really want to exit?"});
  EXPECT_TRUE(runningAfterNo);
  ASSERT_FALSE(window->Session().Running());
  EXPECT_EQ(window->Converter().TaskCount(), 0);
  EXPECT_TRUE(window->Actions().add->isEnabled());
  EXPECT_FALSE(window->Session().ProgressWindow().isVisible());
  EXPECT_EQ(openedFolders_, QStringList{QString::fromStdString(folder_.Output())});
  TBatchListModel& model = window->Model();
  for (int row = 0; row < 2; ++row)
    EXPECT_EQ(model.data(model.index(row, 4), Qt::DisplayRole).toString(), "100%");
  for (const char* name : {"one_(new).mp4", "two_(new).mp4"}) {
    const fixture::TClipInfo clip = fixture::ReadClip(folder_.Output() + "/" + name);
    EXPECT_NEAR(clip.durationSeconds, 1.0, 0.15) << name;
  }

  // Yes closes the window.
  answer_ = true;
  // With Yes the close succeeds, after a second question.
  EXPECT_TRUE(window->close());
  EXPECT_EQ(questions_.size(), 2);
}

}  // namespace
}  // namespace qiro
