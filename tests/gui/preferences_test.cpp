/*
 * Checks the snapshot preferences dialog, the output folder line, the folder chooser and the file
 * information dialog. The fixture installs fresh settings, creates a snapshot folder and stores
 * it, and collects the dialog's warnings in a list. The dialog loads its fields from the settings
 * on Reload or when shown, and only the OK button and Browse write them back. Each file or folder
 * choice, message and mount-table read is a replaceable function, which the tests set to lambdas
 * so that no native dialog opens and no real mount table is read.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <filesystem>

#include "app/ini_file.h"
#include "app/platform.h"
#include "gui/dialogs/file_info_dialog.h"
#include "gui/dialogs/folder_chooser.h"
#include "gui/dialogs/preferences_dialog.h"
#include "gui/folder_line.h"
#include "gui_test_support.h"

namespace qiro {
namespace {

namespace fs = std::filesystem;

class Preferences : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.Install(global_);
    // The folder is created before it is stored, so that it names an existing directory.
    fs::create_directories(Snaps());
    global_.Settings().WriteString(kSettingsSection, kSnapshotFolderKey, Snaps());
    // Warnings are collected instead of shown, so a test can check that none appeared.
    dialog_.warn = [this](const QString& text) { warnings_ << text; };
  }
  std::string Snaps() const { return folder_.folder.File("snaps"); }

  test::TWindowTestFolder folder_;
  TGlobalObject global_;
  // Built after global_, whose settings it takes.
  TPreferencesDialog dialog_{global_};
  QStringList warnings_;
};

TEST_F(Preferences, ShowsTheSettings) {
  const TIniFile settings = global_.Settings();
  // The settings are written before show, which loads them: JPEG off, small size off and quality
  // 77.
  settings.WriteString(kSettingsSection, "snapJpg", "0");
  settings.WriteString(kSettingsSection, "snapSmallSize", "0");
  settings.WriteString(kSettingsSection, "jpgCmp", "77");
  settings.WriteString(kSettingsSection, "priority", "3");
  dialog_.show();
  EXPECT_EQ(dialog_.size(), QSize(480, 390));
  EXPECT_EQ(dialog_.windowTitle(), "Preference");
  EXPECT_EQ(dialog_.FolderField().text().toStdString(), Snaps());
  EXPECT_TRUE(dialog_.FullSize().isChecked());
  EXPECT_FALSE(dialog_.SmallSize().isChecked());
  EXPECT_TRUE(dialog_.Bmp().isChecked());
  EXPECT_FALSE(dialog_.Jpg().isChecked());
  // The quality belongs to JPEG only.
  EXPECT_FALSE(dialog_.QualityBox().isEnabled());
  EXPECT_FALSE(dialog_.QualitySlider().isEnabled());
  EXPECT_EQ(dialog_.QualityBox().value(), 77);
  EXPECT_EQ(dialog_.QualitySlider().value(), 77);
  EXPECT_EQ(dialog_.Priority(), 3);
  dialog_.Jpg().click();
  EXPECT_TRUE(dialog_.QualityBox().isEnabled());
  EXPECT_TRUE(dialog_.QualitySlider().isEnabled());
  // reject closes the dialog without writing the settings.
  dialog_.reject();
}

TEST_F(Preferences, OneSizeAndOneFormatStayChecked) {
  dialog_.Reload();
  const std::pair<QCheckBox*, QCheckBox*> pairs[] = {
      {&dialog_.FullSize(), &dialog_.SmallSize()},
      {&dialog_.SmallSize(), &dialog_.FullSize()},
      {&dialog_.Bmp(), &dialog_.Jpg()},
      {&dialog_.Jpg(), &dialog_.Bmp()},
  };
  // Each ordered pair is tried from freshly loaded fields: a click on the first leaves it
  // unchecked, and the click on the second cannot uncheck it, so one box of the pair stays
  // checked.
  for (auto [first, second] : pairs) {
    dialog_.Reload();
    first->click();
    EXPECT_FALSE(first->isChecked()) << first->text().toStdString();
    second->click();  // the second uncheck is undone
    EXPECT_TRUE(second->isChecked()) << second->text().toStdString();
    EXPECT_FALSE(first->isChecked());
  }
  // Even settings that hold neither show one of each pair.
  global_.Settings().WriteString(kSettingsSection, "snapBmp", "0");
  global_.Settings().WriteString(kSettingsSection, "snapJpg", "0");
  // Reloading settings with neither format stored checks exactly one of BMP and JPEG.
  dialog_.Reload();
  EXPECT_NE(dialog_.Bmp().isChecked(), dialog_.Jpg().isChecked());
}

TEST_F(Preferences, QualityBoxAndSliderKeepInStep) {
  dialog_.Reload();
  // Box and slider follow each other both ways, and both run from 1 to 100.
  dialog_.QualitySlider().setValue(64);
  EXPECT_EQ(dialog_.QualityBox().value(), 64);
  dialog_.QualityBox().setValue(12);
  EXPECT_EQ(dialog_.QualitySlider().value(), 12);
  EXPECT_EQ(dialog_.QualityBox().minimum(), 1);
  EXPECT_EQ(dialog_.QualitySlider().maximum(), 100);
}

TEST_F(Preferences, DefaultWritesNothingUntilOk) {
  // The settings file is read as text, so the check after reject compares the whole file, not
  // single keys.
  const std::string before = test::FileText(global_.SettingsIniPath());
  dialog_.Reload();
  // Default only fills the fields: default folder, BMP, full size, quality 20, priority 1.
  dialog_.DefaultClick();
  EXPECT_EQ(dialog_.FolderField().text().toStdString(), DefaultOutputFolder());
  EXPECT_TRUE(dialog_.Bmp().isChecked());
  EXPECT_FALSE(dialog_.Jpg().isChecked());
  EXPECT_TRUE(dialog_.FullSize().isChecked());
  EXPECT_FALSE(dialog_.SmallSize().isChecked());
  EXPECT_EQ(dialog_.QualityBox().value(), 20);
  EXPECT_EQ(dialog_.Priority(), 1);
  dialog_.reject();
  EXPECT_EQ(test::FileText(global_.SettingsIniPath()), before);

  dialog_.Reload();
  dialog_.DefaultClick();
  // OK writes the defaults, each value as text, the folder under snapOutPutDir.
  dialog_.OkClick();
  const TIniFile settings = global_.Settings();
  EXPECT_EQ(settings.ReadString(kSettingsSection, "snapOutPutDir", ""), DefaultOutputFolder());
  EXPECT_EQ(settings.ReadString(kSettingsSection, "snapBmp", ""), "1");
  EXPECT_EQ(settings.ReadString(kSettingsSection, "snapJpg", ""), "0");
  EXPECT_EQ(settings.ReadString(kSettingsSection, "snapFullSize", ""), "1");
  EXPECT_EQ(settings.ReadString(kSettingsSection, "snapSmallSize", ""), "0");
  EXPECT_EQ(settings.ReadString(kSettingsSection, "jpgCmp", ""), "20");
  EXPECT_EQ(settings.ReadString(kSettingsSection, "priority", ""), "1");
}

TEST_F(Preferences, BrowseStoresTheChosenFolderAtOnce) {
  dialog_.Reload();
  const std::string chosen = folder_.folder.File("chosen");
  fs::create_directories(chosen);
  // Browse passes the folder field's text as the current folder.
  dialog_.chooseFolder = [&](const QString& current) {
    EXPECT_EQ(current.toStdString(), Snaps());
    return QString::fromStdString(chosen);
  };
  dialog_.BrowseClick();
  EXPECT_EQ(dialog_.FolderField().text().toStdString(), chosen);
  // The chosen folder was stored by Browse itself, so it survives reject.
  dialog_.reject();
  EXPECT_EQ(global_.Settings().ReadString(kSettingsSection, kSnapshotFolderKey, ""), chosen);
  EXPECT_TRUE(warnings_.isEmpty());
  // A drive root is no folder for files.
  dialog_.chooseFolder = [](const QString&) { return QStringLiteral("/"); };
  // The root is refused with one warning, and the field keeps the earlier choice.
  dialog_.BrowseClick();
  EXPECT_EQ(warnings_, QStringList{"The path / is not a valid directory."});
  EXPECT_EQ(dialog_.FolderField().text().toStdString(), chosen);
}

TEST_F(Preferences, TheOutputFolderLineStoresWhatItShows) {
  TFolderLine line(global_);
  QStringList warnings;
  line.warn = [&](const QString& text) { warnings << text; };
  // The line starts from the output folder that the installation stored.
  line.Reload();
  EXPECT_EQ(line.Field().text().toStdString(), folder_.Output());
  const std::string chosen = folder_.folder.File("elsewhere");
  fs::create_directories(chosen);
  line.chooseFolder = [&](const QString&) { return QString::fromStdString(chosen); };
  line.Browse();
  EXPECT_EQ(line.Field().text().toStdString(), chosen);
  EXPECT_EQ(global_.Settings().ReadString(kSettingsSection, kOutputFolderKey, ""), chosen);
  // Typed text is stored as soon as the field's text changes, with no Browse or OK.
  line.Field().setText(QStringLiteral("/typed"));
  EXPECT_EQ(global_.Settings().ReadString(kSettingsSection, kOutputFolderKey, ""), "/typed");
  EXPECT_TRUE(warnings.isEmpty());
}

TEST(FolderChooser, RefusesAFolderOnAnOpticalDisc) {
  fixture::TTempDir dir;
  const std::string disc = dir.File("disc");
  fs::create_directories(disc + "/movies");
  // The canonical path is used because the chooser reports its selection resolved, as the next
  // check shows.
  const std::string resolved = fs::canonical(disc).string();
  TFolderChooser chooser;
  EXPECT_EQ(chooser.windowTitle(), "Brows");
  QStringList told;
  chooser.inform = [&](const QString& text) { told << text; };
  // Two mount-table lines: the root on ext4, and the resolved disc folder as a read-only iso9660
  // mount.
  chooser.mountTable = [&] {
    return "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
           "40 22 11:0 / " +
           resolved + " ro,relatime shared:9 - iso9660 /dev/sr0 ro\n";
  };
  chooser.SelectFolder(QString::fromStdString(disc + "/movies"));
  EXPECT_EQ(chooser.SelectedFolder().toStdString(), resolved + "/movies");
  chooser.open();
  // Choosing a folder inside the disc mount tells the user once, leaves the result empty and keeps
  // the chooser open.
  chooser.OkClick();
  EXPECT_EQ(told, QStringList{"Output folder cannot be located in CD-ROM.Please select another "
                              "folder."});
  EXPECT_TRUE(chooser.Result().isEmpty());
  EXPECT_TRUE(chooser.isVisible());  // it stays open for another choice

  // The temporary folder lies under the root mount, so OK accepts it and closes the chooser.
  chooser.SelectFolder(QString::fromStdString(dir.Path()));
  chooser.OkClick();
  EXPECT_EQ(chooser.Result().toStdString(), fs::canonical(dir.Path()).string());
  EXPECT_FALSE(chooser.isVisible());
  EXPECT_EQ(told.size(), 1);
}

TEST(FileInfoWindow, ShowsTheFactsOfTheFile) {
  test::TWindowTestFolder folder;
  // A 60-character file name, one second long, so that the name field must be shortened.
  const std::string clip = folder.Clip("a/" + std::string(60, 'n') + ".mp4", 1.0);
  TFileInfoDialog dialog;
  EXPECT_EQ(dialog.size(), QSize(420, 460));
  EXPECT_EQ(dialog.windowTitle(), "File infomation");
  dialog.Fill(clip);
  // Shortened to the full path's first 40 characters, "...", the extension and two spaces.
  EXPECT_EQ(dialog.FileName().text().toStdString(), clip.substr(0, 40) + "...mp4  ");
  EXPECT_EQ(dialog.Duration().text().left(2), "1.");
  EXPECT_EQ(dialog.Resolution().text(), "96x64");
  EXPECT_EQ(dialog.FrameRate().text(), "25");
  // One second at 25 frames a second gives 25 frames.
  EXPECT_EQ(dialog.TotalFrames().text(), "25");
  EXPECT_EQ(dialog.AudioFormat().text(), "aac");
  EXPECT_EQ(dialog.Channels().text(), "2");
  EXPECT_TRUE(dialog.ErrorLine().isHidden());
  // The file's fields line up with the fields inside the groups.
  dialog.show();
  QCoreApplication::processEvents();
  const auto edges = [&](QLineEdit& field) {
    // A field's left and right edges in dialog coordinates; pairs from different groups must
    // match.
    const QRect box(field.mapTo(&dialog, QPoint(0, 0)), field.size());
    return std::pair(box.left(), box.right());
  };
  EXPECT_EQ(edges(dialog.FileName()), edges(dialog.Format()));
  EXPECT_EQ(edges(dialog.Duration()), edges(dialog.AudioBitRate()));
  dialog.hide();

  // A file that does not exist empties the fields and shows the error line.
  dialog.Fill(folder.folder.File("gone.mp4"));
  EXPECT_EQ(dialog.Duration().text(), "");
  EXPECT_EQ(dialog.Resolution().text(), "");
  EXPECT_FALSE(dialog.ErrorLine().isHidden());
}

}  // namespace
}  // namespace qiro
