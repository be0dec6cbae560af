#pragma once

#include <QWidget>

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
  QLineEdit& Field() { return *field_; }
  QLabel& Label() { return *label_; }

 private:
  void Browse();
  void OpenOutputFolder();

  const TGlobalObject& global_;
  QLabel* label_;
  QLineEdit* field_;
};

}  // namespace qiro
