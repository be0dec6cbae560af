#include "gui/widgets/marked_position_bar.h"

#include <QStyleOptionSlider>
#include <QStylePainter>
#include <algorithm>

namespace qiro {
namespace {

constexpr int kSpanHeight = 6;
constexpr int kEndMarkHeight = 12;

}  // namespace

TMarkedPositionBar::TMarkedPositionBar(QWidget* parent) : TPositionBar(parent) {}

void TMarkedPositionBar::SetSelection(int start, int end) {
  if (start == selectionStart_ && end == selectionEnd_)
    return;
  selectionStart_ = start;
  selectionEnd_ = end;
  update();
}

void TMarkedPositionBar::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionSlider option;
  initStyleOption(&option);
  option.subControls = QStyle::SC_SliderGroove;
  painter.drawComplexControl(QStyle::CC_Slider, option);

  // Marks set in either order show the stretch between them.
  const int low = std::clamp(std::min(selectionStart_, selectionEnd_), minimum(), maximum());
  const int high = std::clamp(std::max(selectionStart_, selectionEnd_), minimum(), maximum());
  if (high > low) {
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // The thumb's centre travels the groove less half a thumb at each end.
    const int span = groove.width() - handle.width();
    const int origin = groove.x() + handle.width() / 2;
    const int left = origin + QStyle::sliderPositionFromValue(minimum(), maximum(), low, span);
    const int right = origin + QStyle::sliderPositionFromValue(minimum(), maximum(), high, span);
    const int middle = groove.center().y() + 1;
    const QColor color =
        palette()
            .color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Highlight)
            .darker(150);
    painter.fillRect(QRect(left, middle - kSpanHeight / 2, right - left + 1, kSpanHeight), color);
    // Upright marks at both ends, so that a short span still shows where it lies.
    for (const int x : {left, right})
      painter.fillRect(QRect(x - 1, middle - kEndMarkHeight / 2, 2, kEndMarkHeight), color);
  }

  if (ThumbVisible()) {
    option.subControls = QStyle::SC_SliderHandle;
    painter.drawComplexControl(QStyle::CC_Slider, option);
  }
}

}  // namespace qiro
