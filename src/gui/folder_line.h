#pragma once

#include <QWidget>
#include <functional>

#include "app/global_object.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace qiro {

// The "Output Directory:" line: the output folder with "Brows" and "Open".
class TFolderLine : public QWidget {
 public:
  TFolderLine(const TGlobalObject& global, QWidget* parent = nullptr);

  // Shows the stored output folder (a folder the program cannot write replaced by the fallback).
  void Reload();
  void Browse();
  // Shows the folder chooser starting at a folder; the chosen folder, or empty.
  std::function<QString(const QString& current)> chooseFolder;
  // Shows a warning; tests answer for the user.
  std::function<void(const QString& text)> warn;
  QLineEdit& Field() { return *field_; }
  QLabel& Label() { return *label_; }

 private:
  void OpenOutputFolder();

  const TGlobalObject& global_;
  QLabel* label_;
  QLineEdit* field_;
};

}  // namespace qiro
