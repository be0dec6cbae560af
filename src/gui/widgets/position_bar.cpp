/*
 * A QSlider that reacts only to the left button. A press beside the thumb first jumps the value to
 * the pointer, the base class then drags as usual, and every left release emits seekRequested with
 * the value. With the thumb hidden, only the groove is painted and presses are ignored.
 */
#include "gui/widgets/position_bar.h"

#include <QMouseEvent>
#include <QStyleOptionSlider>
#include <QStylePainter>
#include <QWheelEvent>

namespace qiro {

TPositionBar::TPositionBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setTickPosition(QSlider::NoTicks);
  setFocusPolicy(Qt::NoFocus);
}

void TPositionBar::SetThumbVisible(bool visible) {
  thumbVisible_ = visible;
  update();
}

void TPositionBar::paintEvent(QPaintEvent* event) {
  if (thumbVisible_)
    return QSlider::paintEvent(event);
  QStylePainter painter(this);
  QStyleOptionSlider option;
  initStyleOption(&option);
  option.subControls = QStyle::SC_SliderGroove;
  painter.drawComplexControl(QStyle::CC_Slider, option);
}

int TPositionBar::ValueAt(const QPoint& point) const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect groove =
      style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
  const QRect handle =
      style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  const int span = groove.width() - handle.width();
  // The thumb's centre travels the groove less one handle. With a groove at x 0 that is 200 wide
  // and a 20-pixel handle, span is 180, and a click at x 100 gives position 90, the middle of the
  // range.
  const int x = point.x() - groove.x() - handle.width() / 2;
  return QStyle::sliderValueFromPosition(minimum(), maximum(), x, span, option.upsideDown);
}

void TPositionBar::mousePressEvent(QMouseEvent* event) {
  if (!thumbVisible_ || event->button() != Qt::LeftButton)
    return event->ignore();
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect handle =
      style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  // A click beside the thumb puts it there; a click on it starts a drag as usual.
  if (!handle.contains(event->position().toPoint()))
    setValue(ValueAt(event->position().toPoint()));
  // The base class still sees the press. Over the thumb it starts a drag; elsewhere the value is
  // already set.
  QSlider::mousePressEvent(event);
}

void TPositionBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return event->ignore();
  QSlider::mouseReleaseEvent(event);
  // The bar holds the mouse from the press on: a release beside it still ends the drag.
  if (thumbVisible_ && event->button() == Qt::LeftButton)
    emit seekRequested(value());
}

void TPositionBar::wheelEvent(QWheelEvent* event) {
  // The wheel is passed on to the parent, so it never moves the thumb.
  event->ignore();
}

}  // namespace qiro
