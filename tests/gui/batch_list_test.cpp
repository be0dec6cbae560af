/*
 * Tests for the batch list. They drive its model, panel and check-box delegate against a real
 * converter library and a temporary window folder, and also test the plain functions that decide
 * menu states and open-dialog filters. The fixture builds the objects as a chain: global object
 * and converter, then the batch on both, the model on the batch, and the panel on the model. Each
 * test adds rows through the model and reads the results back through display, tooltip and custom
 * roles, the header, or the selection. Some tests also read the batch itself.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>

#include "app/batch.h"
#include "gui/batch_list_delegate.h"
#include "gui/batch_list_model.h"
#include "gui/batch_list_panel.h"
#include "gui/file_adding.h"
#include "gui/main_actions.h"
#include "gui_test_support.h"
#include "media/loader.h"

namespace qiro {
namespace {

// Members are built in declaration order, and each later member takes the earlier ones in its
// initializer, so moving a field above the ones it is built from would hand it unbuilt objects.
class BatchList : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.Install(global_);
    // A fatal assertion in SetUp makes gtest skip the test body, so no test runs against a
    // converter without its library.
    ASSERT_TRUE(converter_.LoadAVLib(DefaultLibraryFolder()));
    // The panel is sized and shown because header visibility and section sizes are read from a
    // shown widget, and the mouse test needs laid-out cells.
    view_.resize(500, 300);
    view_.show();
  }

  // Reads one cell's display text, so a cell without text compares equal to "".
  QString Cell(int row, int column) const {
    return model_.data(model_.index(row, column), Qt::DisplayRole).toString();
  }

  test::TWindowTestFolder folder_;
  TGlobalObject global_;
  TFFmpegConverter converter_;
  TBatch batch_{global_, converter_};
  TBatchListModel model_{batch_};
  TBatchListPanel view_{model_};
};

TEST_F(BatchList, AddSkipsDuplicatesAndFoldersAndTheColumnsFollowTheRows) {
  EXPECT_EQ(model_.columnCount(), 0);
  EXPECT_FALSE(view_.header()->isVisible());
  const std::string clip = folder_.Clip("in/clip.mp4");
  std::vector<std::pair<std::string, std::string>> skipped;
  // Three inputs: the clip, the same clip again and a folder. Only the first is added, so Add
  // returns 1 and skipped gets two path and reason pairs.
  EXPECT_EQ(model_.Add({clip, clip, folder_.folder.File("in")}, nullptr, &skipped), 1);
  ASSERT_EQ(model_.rowCount(), 1);
  // The columns exist only while there are rows: 0 for an empty model and 5 once the first row is
  // in, with the header shown only then.
  ASSERT_EQ(model_.columnCount(), 5);
  EXPECT_TRUE(view_.header()->isVisible());
  // The documented widths, widened only where the desktop's font needs it for the caption.
  for (int column = 0; column < 5; ++column) {
    // Each width is its kColumnWidths entry, or the header's size hint when that is larger.
    EXPECT_EQ(
        view_.header()->sectionSize(column),
        std::max(TBatchListModel::kColumnWidths[column], view_.header()->sectionSizeHint(column)));
  }
  EXPECT_EQ(view_.header()->sectionSize(0), 140);
  EXPECT_EQ(model_.headerData(2, Qt::Horizontal, Qt::DisplayRole), "Trimmed Length");
  // Captions and cells are left-aligned alike.
  for (int column = 0; column < 5; ++column) {
    // Only the horizontal bits are compared, so a vertical alignment flag in either value does not
    // matter.
    const Qt::Alignment header(
        model_.headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
    const Qt::Alignment cell(model_.data(model_.index(0, column), Qt::TextAlignmentRole).toInt());
    EXPECT_EQ(header & Qt::AlignHorizontal_Mask, Qt::AlignLeft) << column;
    EXPECT_EQ(cell & Qt::AlignHorizontal_Mask, Qt::AlignLeft) << column;
  }
  EXPECT_EQ(Cell(0, 0), QString::fromStdString(clip));
  EXPECT_EQ(Cell(0, 1), "0");  // half a second, in whole seconds
  // The output name is built from the source's base name "clip" with "_(new)_ipod.mp4" after it.
  EXPECT_EQ(Cell(0, 3), "clip_(new)_ipod.mp4");
  // A fresh row has an empty status column and starts checked.
  EXPECT_EQ(Cell(0, 4), "");
  EXPECT_TRUE(model_.Checked(0));

  ASSERT_EQ(skipped.size(), 2u);
  // The message starts with one heading and then has a "path: reason" part for each skipped pair.
  const QString message = SkippedFilesMessage(skipped);
  EXPECT_TRUE(message.startsWith("These files could not be added:"));
  EXPECT_TRUE(message.contains(QString::fromStdString(clip) + ": is in the list already"));
  EXPECT_TRUE(
      message.contains(QString::fromStdString(folder_.folder.File("in")) + ": is a folder"));

  // Remove returns the row to select afterwards, -1 when none is left, and the columns and header
  // go with the last row.
  EXPECT_EQ(model_.Remove({0}), -1);
  EXPECT_EQ(model_.columnCount(), 0);
  EXPECT_FALSE(view_.header()->isVisible());
}

TEST_F(BatchList, CheckedRowsBecomeTasksAndProgressReachesTheirRows) {
  model_.Add({folder_.Clip("a.mp4"), folder_.Clip("b.mp4"), folder_.Clip("c.mp4")}, nullptr,
             nullptr);
  ASSERT_EQ(model_.rowCount(), 3);
  // A click on row 1's drawn check box unchecks it.
  const QRect cell = view_.visualRect(model_.index(1, 0));
  // The click lands on the centre of the box the delegate draws, placed by CheckBoxRect from the
  // cell's visual rectangle.
  QTest::mouseClick(view_.viewport(), Qt::LeftButton, {},
                    TBatchListDelegate::CheckBoxRect(cell).center());
  EXPECT_FALSE(model_.Checked(1));

  // Only checked rows become tasks: 3 rows less unchecked row 1 gives 2.
  EXPECT_EQ(model_.PrepareStart(nullptr, nullptr), 2);
  // TaskToRow maps task numbers to rows: task 0 to row 0, and task 1 to row 2 because row 1 was
  // skipped.
  EXPECT_EQ(batch_.TaskToRow(), (std::vector<int>{0, 2}));
  TProgressInfo progress;
  // Task 1 is row 2. 250000 of 500000 gives 50, which is returned and shown as "50%" in that row's
  // status column only.
  progress.TaskIndex = 1;
  progress.CurrentDuration = 250000;
  progress.TotalDuration = 500000;
  EXPECT_EQ(model_.HandleProgress(progress), 50);
  EXPECT_EQ(Cell(2, 4), "50%");
  EXPECT_EQ(Cell(0, 4), "");

  // A task that failed shows so, with its reason where the user can read it.
  model_.HandleTerminate({1, false, true, "Invalid data found when processing input"});
  // The failure lands on row 2 through the same task mapping.
  EXPECT_EQ(Cell(2, 4), "Failed");
  EXPECT_EQ(model_.data(model_.index(2, 0), Qt::ToolTipRole).toString(),
            "Conversion failed: Invalid data found when processing input");
  EXPECT_TRUE(model_.data(model_.index(2, 3), TBatchListModel::kFailedRole).toBool());
  // A converted file whose output fell short shows the warning.
  batch_.Rows()[0].progressText = "100%";
  // The fields are written on the batch directly, so data() shows the status and tooltip it works
  // out from them on each call, "Warning" here in place of "100%".
  batch_.Rows()[0].warningText = "output is 4.0 s, source promised 10.0 s";
  EXPECT_EQ(Cell(0, 4), "Warning");
  EXPECT_EQ(model_.data(model_.index(0, 0), Qt::ToolTipRole).toString(),
            "Converted, but the output is 4.0 s, source promised 10.0 s");
  EXPECT_FALSE(model_.data(model_.index(0, 3), TBatchListModel::kFailedRole).toBool());
  // Drops the tasks PrepareStart queued on the converter.
  converter_.ClearTasks();

  // Each row's check is flipped: rows 0 and 2 go off and row 1 goes on.
  model_.ReverseCheck();
  EXPECT_EQ((std::vector<bool>{model_.Checked(0), model_.Checked(1), model_.Checked(2)}),
            (std::vector<bool>{false, true, false}));
}

TEST_F(BatchList, DeleteRemovesTheSelectedRowsAndSelectsTheRowInTheirPlace) {
  model_.Add(
      {folder_.Clip("a.mp4"), folder_.Clip("b.mp4"), folder_.Clip("c.mp4"), folder_.Clip("d.mp4")},
      nullptr, nullptr);
  ASSERT_EQ(model_.rowCount(), 4);
  view_.SelectRow(1);
  // Select with Rows adds row 2 to the selection SelectRow made, so rows 1 and 2 are both
  // selected.
  view_.selectionModel()->select(model_.index(2, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  int removals = 0;
  // The panel only reports the Delete key. The handler removes the rows and selects the row Remove
  // returns, as the program must, and counts the reports.
  QObject::connect(&view_, &TBatchListPanel::removeRequested, [&] {
    ++removals;
    view_.SelectRow(model_.Remove(view_.SelectedRows()));
  });
  view_.setFocus();
  QTest::keyClick(&view_, Qt::Key_Delete);
  EXPECT_EQ(removals, 1);
  ASSERT_EQ(model_.rowCount(), 2);
  // Rows a and d are left, so d has moved to row 1.
  EXPECT_TRUE(Cell(1, 0).endsWith("d.mp4"));
  EXPECT_EQ(view_.SelectedRows(), std::vector<int>{1});  // the new last row
}

TEST(MenuRules, RowCommandsNeedRowsAndASelectedRow) {
  // Crop is off with both flags false, and the checks command is off with only the first flag
  // true. With both true every row command is on, and PopupMenuStates switches all of its commands
  // with its one flag.
  EXPECT_FALSE(EditMenuStates(false, false).crop);
  EXPECT_FALSE(EditMenuStates(true, false).checks);
  const TRowCommandStates edit = EditMenuStates(true, true);
  EXPECT_TRUE(edit.crop && edit.trim && edit.effects && edit.checks);
  const TRowCommandStates none = PopupMenuStates(false);
  EXPECT_FALSE(none.crop || none.trim || none.effects || none.info || none.remove || none.clear ||
               none.start);
  const TRowCommandStates some = PopupMenuStates(true);
  EXPECT_TRUE(some.crop && some.effects && some.info && some.remove && some.clear && some.start);
}

TEST(OpenDialog, FiltersKeepTheirOrderAndPatterns) {
  // 36 filters in a fixed order, with the combined one first and the catch-all last. A caption
  // carries its own pattern text before the pattern list in parentheses.
  const QStringList filters = OpenDialogFilters();
  ASSERT_EQ(filters.size(), 36);
  EXPECT_TRUE(filters[0].startsWith("All Supported Video Formats (*.AVI *.AVM *.ASF"));
  EXPECT_EQ(filters[4], "MPEG files (*.mpg,*.mpeg) (*.mpg *.mpeg)");
  EXPECT_EQ(filters.back(), "All files (*.*) (*.*)");
  // The extension test ignores case and accepts audio as well as video names.
  EXPECT_TRUE(IsMediaFileName("/x/Film.MKV"));
  EXPECT_TRUE(IsMediaFileName("/x/song.flac"));
  EXPECT_FALSE(IsMediaFileName("/x/notes.txt"));
}

}  // namespace
}  // namespace qiro
