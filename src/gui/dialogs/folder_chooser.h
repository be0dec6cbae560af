#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QFileSystemModel;
class QPushButton;
class QTreeView;

namespace qiro {

// The folder chooser of both "Brows" buttons: a tree of the file system's folders with "Ok" and
// "Cancel". A folder on an optical disc is refused and the chooser stays open.
class TFolderChooser : public QDialog {
 public:
  static constexpr int kWidth = 322;
  static constexpr int kHeight = 351;
  static constexpr const char* kCdRomMessage =
      "Output folder cannot be located in CD-ROM.Please select another folder.";

  explicit TFolderChooser(QWidget* parent = nullptr);

  // Shows the chooser modally with `start` selected (the home folder when it is not a folder);
  // returns the folder chosen, or empty.
  QString Choose(const QString& start);

  void SelectFolder(const QString& folder);
  QString SelectedFolder() const;
  // "Ok": takes the selected folder unless it lies on an optical disc.
  void OkClick();
  QString Result() const { return result_; }

  // Where the mount table comes from and how the refusal is shown; tests replace them.
  std::function<std::string()> mountTable;
  std::function<void(const QString& text)> inform;

  QTreeView& Tree() { return *tree_; }
  QPushButton& OkButton() { return *ok_; }

 private:
  void UpdateOk();

  QFileSystemModel* model_;
  QTreeView* tree_;
  QPushButton* ok_;
  QString result_;
};

}  // namespace qiro
