#pragma once

#include <QFrame>

namespace qiro {

// The preview panel's place in the main window: the frame the player will draw into.
class TPreviewPanel : public QFrame {
 public:
  static constexpr int kWidth = 256;
  static constexpr int kHeight = 183;

  explicit TPreviewPanel(QWidget* parent = nullptr);
};

}  // namespace qiro
