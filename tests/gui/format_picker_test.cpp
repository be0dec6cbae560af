/*
 * Checks the format picker's drop-down list from a first start, with a data folder of the test's
 * own. The fixture stacks a stretch, a second button and the picker in a fixed-size host, shows
 * the host and only then builds the picker. Tests click with QTest and read back the model's rows,
 * the list's visibility and height, and what picking writes to the settings. Rows shift as groups
 * open, so tests look rows up by name, and a click's x decides whether it lands on the expander or
 * on the caption.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/format_table.h"
#include "gui/format_picker.h"
#include "gui_test_support.h"

namespace qiro {
namespace {

class FormatPicker : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.CreateDataFolder();
    host_.resize(786, 480);
    // The stretch pushes the button and the picker to the host's bottom; the first test expects
    // the list's bottom to meet the format line's top, so the list needs this room above the line.
    auto* layout = new QVBoxLayout(&host_);
    layout->addStretch(1);
    layout->addWidget(other_);
    layout->addWidget(picker_);
    host_.show();
    picker_->Build();
  }

  // Clicks the row's expander (or, with a larger x, its caption).
  void ClickRow(int row, int x = 6) {
    QListView& list = picker_->List();
    // visualRect is in viewport coordinates, so the click goes to the viewport rather than to the
    // list itself; only the row's centre height is taken from it.
    const QRect rect = list.visualRect(picker_->Model().index(row));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(x, rect.center().y()));
  }

  // The model's lookup by caption, since a row number holds only while no group above it opens or
  // closes.
  int RowOf(const QString& text) const { return picker_->Model().RowOfName(text); }

  // Declared first, so its data-folder variable is already set when global_ is constructed below.
  test::TWindowTestFolder folder_;
  TGlobalObject global_;
  QWidget host_;
  // Both widgets take host_ as parent, so the host deletes them; host_ must come before them in
  // the member order for the pointer they are given.
  QPushButton* other_ = new QPushButton(QStringLiteral("elsewhere"), &host_);
  TFormatPicker* picker_ = new TFormatPicker(global_, &host_, &host_);
};

TEST_F(FormatPicker, FirstStartShowsSixCollapsedGroupsAndTheDefaultName) {
  TFormatListModel& model = picker_->Model();
  // Group codes run 0 to 5 in row order.
  ASSERT_EQ(model.rowCount(), 6);
  for (int row = 0; row < 6; ++row) {
    EXPECT_TRUE(model.Item(row).IsGroup);
    EXPECT_TRUE(model.Item(row).Collapsed);
    EXPECT_EQ(model.Item(row).Code, row);
  }
  EXPECT_EQ(model.Item(2).Text, "Apple TV");
  // The list already has its closed height of 140 while hidden.
  EXPECT_EQ(picker_->List().height(), 140);
  EXPECT_FALSE(picker_->List().isVisible());
  EXPECT_EQ(picker_->FormatText().text(), kDefaultFormatName);
  EXPECT_FALSE(picker_->List().currentIndex().isValid());  // the default name is no entry
  // The list's bottom stays at the format line.
  EXPECT_EQ(picker_->List().geometry().bottom() + 1,
            picker_->FormatText().mapTo(&host_, QPoint(0, 0)).y());
}

TEST_F(FormatPicker, ExpanderInsertsAndRemovesTheGroupsRows) {
  QTest::mouseClick(&picker_->DropButton(), Qt::LeftButton);
  ASSERT_TRUE(picker_->List().isVisible());
  // At x = 40 the click falls on the caption: the row count stays 6 and the list stays open.
  ClickRow(2, 40);  // the caption neither expands nor picks
  EXPECT_EQ(picker_->Model().rowCount(), 6);
  EXPECT_TRUE(picker_->List().isVisible());

  // Expanding group 2 inserts its six entries right below it, rows 3 to 8, with codes 200 to 205,
  // so the list grows from 6 to 12 rows and its height follows the row count.
  ClickRow(2);
  TFormatListModel& model = picker_->Model();
  ASSERT_EQ(model.rowCount(), 12);
  EXPECT_FALSE(model.Item(2).Collapsed);
  for (int entry = 0; entry < 6; ++entry) {
    EXPECT_TRUE(model.Item(3 + entry).IsFormat);
    EXPECT_EQ(model.Item(3 + entry).Code, 200 + entry);
  }
  EXPECT_EQ(model.Item(3).Text, "Apple TV (640 x 480) MPEG-4 Excellent (*.mp4)");
  EXPECT_EQ(model.Item(9).Text, "Quick Time Video - MOV");
  EXPECT_EQ(picker_->List().height(), OpenedListHeight(12));

  ClickRow(2);
  EXPECT_EQ(model.rowCount(), 6);
  EXPECT_TRUE(model.Item(2).Collapsed);
  // A double click on the caption toggles too.
  picker_->DoubleClickRow(5);
  // Row 5 is still the last group, and its seven entries follow it.
  EXPECT_EQ(model.rowCount(), 6 + 7);
}

TEST_F(FormatPicker, PickingAnEntryStoresItsNameAndCodeAndTheGroupStatesAreKept) {
  QTest::mouseClick(&picker_->FormatText(), Qt::LeftButton);
  ASSERT_TRUE(picker_->List().isVisible());
  ClickRow(RowOf("General Video formates"));
  // Picking needs the group open first; the entry's code 404 is stored as text beside its name,
  // and the pick closes the list.
  ClickRow(RowOf("AVI Video (*.avi)"), 60);
  const TIniFile settings = global_.Settings();
  EXPECT_EQ(settings.ReadString(kSettingsSection, kFormatCodeKey, ""), "404");
  EXPECT_EQ(settings.ReadString(kSettingsSection, kFormatNameKey, ""), "AVI Video (*.avi)");
  EXPECT_EQ(picker_->FormatText().text(), "AVI Video (*.avi)");
  EXPECT_FALSE(picker_->List().isVisible());

  // The expanded group 4 is stored as "0" and the still-collapsed group 0 as "1"; after the
  // rebuild, group 4's ten entries are back (16 rows) and the picked entry is current again.
  picker_->SaveGroupStates();
  EXPECT_EQ(settings.ReadString("lstformat", "4", ""), "0");
  EXPECT_EQ(settings.ReadString("lstformat", "0", ""), "1");
  picker_->Build();
  EXPECT_EQ(picker_->Model().rowCount(), 6 + 10);
  EXPECT_EQ(picker_->List().currentIndex().row(), RowOf("AVI Video (*.avi)"));
}

TEST_F(FormatPicker, APressElsewhereOrASecondOpeningHidesTheList) {
  QTest::mouseClick(&picker_->DropButton(), Qt::LeftButton);
  ASSERT_TRUE(picker_->List().isVisible());
  QTest::mouseClick(other_, Qt::LeftButton);
  EXPECT_FALSE(picker_->List().isVisible());
  // The first click opens the list and the second closes it again.
  QTest::mouseClick(&picker_->DropButton(), Qt::LeftButton);
  QTest::mouseClick(&picker_->DropButton(), Qt::LeftButton);
  EXPECT_FALSE(picker_->List().isVisible());
}

}  // namespace
}  // namespace qiro
