#include "gui/preview_panel.h"

namespace qiro {

TPreviewPanel::TPreviewPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("previewFrame"));
  setFixedSize(kWidth, kHeight);
  setFrameShape(QFrame::Box);
}

}  // namespace qiro
