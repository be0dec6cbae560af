#pragma once

#include "gui/widgets/position_bar.h"

namespace qiro {

// A position bar that also shows a marked span of its range (its selection) as a highlighted
// stretch of the groove under the thumb.
class TMarkedPositionBar : public TPositionBar {
 public:
  explicit TMarkedPositionBar(QWidget* parent = nullptr);

  void SetSelection(int start, int end);
  void SetSelectionStart(int start) { SetSelection(start, selectionEnd_); }
  void SetSelectionEnd(int end) { SetSelection(selectionStart_, end); }
  void ClearSelection() { SetSelection(0, 0); }
  int SelectionStart() const { return selectionStart_; }
  int SelectionEnd() const { return selectionEnd_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int selectionStart_ = 0;
  int selectionEnd_ = 0;
};

}  // namespace qiro
