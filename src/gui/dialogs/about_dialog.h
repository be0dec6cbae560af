#pragma once

#include <QDialog>

#include "app/global_object.h"

class QLabel;

namespace qiro {

// The About box: the title with the version and the web site's address as a link.
class TAboutDialog : public QDialog {
 public:
  explicit TAboutDialog(const TGlobalObject& global, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  const TGlobalObject& global_;
  QLabel* title_;
  QLabel* link_;
};

}  // namespace qiro
