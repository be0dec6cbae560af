#pragma once

#include <QDialog>
#include <array>
#include <functional>

#include "app/global_object.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace qiro {

// "Preference": the snapshot folder, sizes, formats and JPEG quality, and the priority of the
// conversion workers. Nothing but a chosen folder is stored before "&Ok".
class TPreferencesDialog : public QDialog {
 public:
  static constexpr int kWidth = 480;
  static constexpr int kHeight = 390;

  TPreferencesDialog(const TGlobalObject& global, QWidget* parent = nullptr);

  // The controls from the settings, as each showing does.
  void Reload();
  void BrowseClick();
  void OpenClick();
  void DefaultClick();
  void OkClick();

  // Shows the folder chooser starting at a folder; the chosen folder, or empty.
  std::function<QString(const QString& current)> chooseFolder;
  std::function<void(const QString& folder)> openFolder;
  // Shows a warning; tests answer for the user.
  std::function<void(const QString& text)> warn;

  QLineEdit& FolderField() { return *folder_; }
  QCheckBox& SmallSize() { return *small_; }
  QCheckBox& FullSize() { return *full_; }
  QCheckBox& Bmp() { return *bmp_; }
  QCheckBox& Jpg() { return *jpg_; }
  QSpinBox& QualityBox() { return *qualityBox_; }
  QSlider& QualitySlider() { return *qualitySlider_; }
  int Priority() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildLayout();
  // Unchecking one box of a pair while the other is unchecked checks it again.
  void KeepOneOfPair(QCheckBox* box, QCheckBox* other);
  void SetPriority(int index);

  const TGlobalObject& global_;
  QLineEdit* folder_;
  QCheckBox* small_;
  QCheckBox* full_;
  QCheckBox* bmp_;
  QCheckBox* jpg_;
  QSpinBox* qualityBox_;
  QSlider* qualitySlider_;
  std::array<QRadioButton*, 4> priority_{};
};

}  // namespace qiro
