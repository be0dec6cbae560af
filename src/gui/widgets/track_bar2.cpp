/*
 * A self-drawn slider with one or two thumbs. TTrackBar2Range holds the minimum, maximum and the
 * lower and upper positions, clamps them, and reports whether a set took a new value; TTrackBar2
 * wraps it, emits changed only then, and repaints. The geometry maps values to thumb rectangles
 * along the longer side, counting a vertical bar from the bottom. Painting goes track, ticks,
 * midway marker, thumbs, focus rectangle and then the painted signal, and user-drawn styles hand
 * the painter out through signals.
 */
#include "gui/widgets/track_bar2.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QTransform>
#include <algorithm>

namespace qiro {

namespace {

const QColor kSilver(192, 192, 192);
const QColor kGray(128, 128, 128);

// Every other pixel of an 8 x 8 cell in each colour: the classic disabled look.
QBrush DitherBrush(const QColor& first, const QColor& second) {
  QImage cell(8, 8, QImage::Format_RGB32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      cell.setPixelColor(x, y, (x + y) % 2 == 0 ? first : second);
  return QBrush(cell);
}

// A two-pixel edge: the outer ring first, then the inner one.
void Draw3DEdge(QPainter& painter, const QRect& rect, bool raised) {
  const QColor outerTopLeft = raised ? QColor(Qt::white) : kGray;
  const QColor outerBottomRight = raised ? QColor(Qt::black) : QColor(Qt::white);
  const QColor innerTopLeft = raised ? kSilver : QColor(Qt::black);
  const QColor innerBottomRight = raised ? kGray : kSilver;
  QRect ring = rect;
  // Stops when the ring gets too small, so a rectangle one pixel wide or high gets no edge. Raised
  // is white and black outside, silver and grey inside; lowered swaps the light and dark colours.
  for (int i = 0; i < 2 && ring.width() > 1 && ring.height() > 1; ++i) {
    const QColor topLeft = i == 0 ? outerTopLeft : innerTopLeft;
    const QColor bottomRight = i == 0 ? outerBottomRight : innerBottomRight;
    painter.setPen(topLeft);
    painter.drawLine(ring.topLeft(), ring.topRight());
    painter.drawLine(ring.topLeft(), ring.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(ring.bottomLeft(), ring.bottomRight());
    painter.drawLine(ring.topRight(), ring.bottomRight());
    ring.adjust(1, 1, -1, -1);
  }
}

}  // namespace

// ---- values ----

bool TTrackBar2Range::SetPositionL(int value) {
  // Returns false only when the value equals the current one. Any other value returns true even if
  // clamping leaves the position unchanged: at 5 with Max 5, a call with 9 still returns true.
  if (value == positionL_)
    return false;
  positionL_ = value;
  // With two thumbs, the upper one bounds the lower one first. With U at 10, a call with 12 gives
  // 9. Otherwise the value is clamped to Max, then to Min.
  if (secondThumb_ && value >= positionU_)
    positionL_ = positionU_ - 1;
  else if (value > max_)
    positionL_ = max_;
  else if (value < min_)
    positionL_ = min_;
  return true;
}

bool TTrackBar2Range::SetPositionU(int value) {
  if (value == positionU_)
    return false;
  positionU_ = value;
  // The value is clamped to Max first, then raised to one above the lower position. With L at 4, a
  // call with 3 gives 5. This happens even with one thumb.
  if (value > max_)
    positionU_ = max_;
  else if (positionL_ >= value)
    positionU_ = positionL_ + 1;
  return true;
}

void TTrackBar2Range::SetMax(int value) {
  max_ = value;
  if (positionU_ > value)
    positionU_ = value;
  KeepThumbsApart();
}

void TTrackBar2Range::SetMin(int value) {
  min_ = value;
  if (positionL_ < value)
    positionL_ = value;
  KeepThumbsApart();
}

void TTrackBar2Range::SetSecondThumb(bool value) {
  secondThumb_ = value;
  KeepThumbsApart();
}

void TTrackBar2Range::KeepThumbsApart() {
  // A lower position above Max drops to Max, or to Min if Max is below Min.
  if (positionL_ > max_)
    positionL_ = std::max(min_, max_);
  if (!secondThumb_ || positionL_ < positionU_)
    return;
  // The upper thumb makes room where it can, else the lower one steps back; a range of a single
  // value leaves them together.
  positionU_ = std::min(max_, positionL_ + 1);
  // For example, with Min 0, Max 10 and both thumbs at 10, U stays min(10, 11) = 10 and L steps
  // back to 9. With Min = Max = 5, both stay at 5.
  if (positionL_ >= positionU_)
    positionL_ = std::max(min_, positionU_ - 1);
}

// ---- widget ----

TTrackBar2::TTrackBar2(QWidget* parent)
    : QWidget(parent),
      tickColor_(palette().color(QPalette::Button)),
      thumbColor_(palette().color(QPalette::Button)) {
  // Strong focus lets both Tab and a click give the bar its keys.
  setFocusPolicy(Qt::StrongFocus);
  // The starting shape is wider than tall, so MatchLongerSide makes the bar horizontal.
  resize(500, 50);
  MatchLongerSide();
}

void TTrackBar2::SetMin(int value) {
  range_.SetMin(value);
  update();
}

void TTrackBar2::SetMax(int value) {
  range_.SetMax(value);
  update();
}

void TTrackBar2::SetPositionL(int value) {
  // changed is emitted only when the range reports a new value.
  if (!range_.SetPositionL(value))
    return;
  emit changed();
  update();
}

void TTrackBar2::SetPositionU(int value) {
  if (!range_.SetPositionU(value))
    return;
  emit changed();
  update();
}

void TTrackBar2::SetSecondThumb(bool value) {
  range_.SetSecondThumb(value);
  update();
}

void TTrackBar2::SetOrientation(TTrackOrientation value) {
  if (value == orientation_)
    return;
  orientation_ = value;
  const bool wide = width() > height();
  const bool tall = height() > width();
  // A bar whose shape disagrees with the new orientation gets its width and height swapped. The
  // resize that follows runs MatchLongerSide, which then agrees. A square bar keeps its size.
  if ((Horizontal() && tall) || (!Horizontal() && wide))
    resize(height(), width());
  update();
}

void TTrackBar2::SetTrackSize(int value) {
  trackSize_ = value;
  update();
}
void TTrackBar2::SetTrackStyle(TTrackStyle value) {
  trackStyle_ = value;
  update();
}
void TTrackBar2::SetTrackColor(const QColor& value) {
  trackColor_ = value;
  update();
}
void TTrackBar2::SetTickSize(int value) {
  tickSize_ = value;
  update();
}
void TTrackBar2::SetTickStyle(TTickStyle value) {
  tickStyle_ = value;
  update();
}
void TTrackBar2::SetTickColor(const QColor& value) {
  tickColor_ = value;
  update();
}
void TTrackBar2::SetTickOrientation(TTickOrientation value) {
  tickOrientation_ = value;
  update();
}
void TTrackBar2::SetTickInterval(int value) {
  tickInterval_ = value;
  update();
}
void TTrackBar2::SetThumbSize(int value) {
  // The thumb is never smaller than 2 pixels.
  thumbSize_ = std::max(2, value);
  update();
}
void TTrackBar2::SetThumbStyle(TThumbStyle value) {
  thumbStyle_ = value;
  update();
}
void TTrackBar2::SetThumbColor(const QColor& value) {
  thumbColor_ = value;
  update();
}
void TTrackBar2::SetDitherThumb(bool value) {
  ditherThumb_ = value;
  update();
}

// ---- geometry ----

bool TTrackBar2::PointerThumb() const {
  return thumbStyle_ == TThumbStyle::tsSmallPointer ||
         thumbStyle_ == TThumbStyle::tsMediumPointer || thumbStyle_ == TThumbStyle::tsLargePointer;
}

int TTrackBar2::LongSide() const {
  return Horizontal() ? width() : height();
}

int TTrackBar2::TrackLength() const {
  // The thumb's travel, never below 1 because ValueAt divides by it.
  return std::max(1, LongSide() - thumbSize_);
}

int TTrackBar2::ThumbOffset() const {
  // Half a pointer thumb, or a quarter of a rectangle thumb, which is the pixel distance from the
  // thumb's leading edge to where ValueAt starts counting.
  return PointerThumb() ? thumbSize_ / 2 : thumbSize_ / 4;
}

int TTrackBar2::ThumbAlong() const {
  // Pointer thumbs are thumbSize long along the bar; the other thumbs are half as thick, and at
  // least 1 pixel.
  return PointerThumb() ? thumbSize_ : std::max(1, thumbSize_ / 2);
}

// Distance along the bar; a vertical bar counts upward, Max being at the top.
int TTrackBar2::AlongOf(const QPoint& point) const {
  // On a vertical bar the bottom row, y = height - 1, is 0.
  return Horizontal() ? point.x() : height() - 1 - point.y();
}

int TTrackBar2::ValueAt(const QPoint& point) const {
  const int span = Max() - Min();
  // For a horizontal bar 500 wide with a rectangle thumb of size 20 and a range of 0 to 100:
  // TrackLength is 480 and the offset is 5, so x 245 gives 240 * 100 / 480 = 50. Points before the
  // offset give values below Min, which the setters clamp.
  return Min() + (AlongOf(point) - ThumbOffset()) * span / TrackLength();
}

QRect TTrackBar2::ThumbRect(int position) const {
  const int span = Max() - Min();
  const int trackStart = PointerThumb() ? 0 : thumbSize_ / 4;
  // With the same numbers, position 50 starts at 5 + 480 * 50 / 100 = 245 and is 10 wide, which
  // matches ValueAt. An empty range puts every thumb at the start.
  const int start = trackStart + (span > 0 ? TrackLength() * (position - Min()) / span : 0);
  const int along = ThumbAlong();
  const int cross = thumbSize_;
  if (Horizontal())
    return QRect(start, (height() - cross) / 2, along, cross);
  // A vertical thumb lies `start` pixels up from the bottom edge.
  return QRect((width() - cross) / 2, height() - start - along, cross, along);
}

QRect TTrackBar2::TrackRect() const {
  // The track starts half a thumb in and spans the long side less one thumb.
  const int start = thumbSize_ / 2;
  const int length = std::max(1, LongSide() - thumbSize_);
  if (Horizontal())
    return QRect(start, (height() - trackSize_) / 2, length, trackSize_);
  return QRect((width() - trackSize_) / 2, start, trackSize_, length);
}

void TTrackBar2::MatchLongerSide() {
  // A square widget keeps its current orientation.
  if (width() > height())
    orientation_ = TTrackOrientation::toHorizontal;
  else if (height() > width())
    orientation_ = TTrackOrientation::toVertical;
}

void TTrackBar2::resizeEvent(QResizeEvent* event) {
  MatchLongerSide();
  QWidget::resizeEvent(event);
}

// ---- input ----

void TTrackBar2::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return QWidget::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  const QPoint point = event->position().toPoint();
  const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
  bool upper = false;
  // With one thumb, every press goes to the lower thumb.
  if (SecondThumb()) {
    // The split lies midway between the lower thumb's far edge and the upper thumb's near one.
    const int lowerEnd = AlongOf(Horizontal() ? ThumbRect(PositionL()).topRight()
                                              : ThumbRect(PositionL()).topLeft());
    const int upperStart = AlongOf(Horizontal() ? ThumbRect(PositionU()).topLeft()
                                                : ThumbRect(PositionU()).bottomLeft());
    // The boundaries are the lower thumb's far edge and the upper thumb's near edge. With a lower
    // thumb at x 100 to 109 and an upper one at 200 to 209, the split is (109 + 200) / 2 = 154, so
    // a press at 155 goes to the upper thumb.
    upper = AlongOf(point) > (lowerEnd + upperStart) / 2;
  }
  HandleThumbPress(upper, point, shift);
}

void TTrackBar2::HandleThumbPress(bool upper, const QPoint& point, bool shift) {
  const int position = upper ? PositionU() : PositionL();
  const QRect thumb = ThumbRect(position);
  // A press on the thumb starts a drag and does not change the value.
  if (thumb.contains(point)) {
    (upper ? trackingU_ : trackingL_) = true;
    return;
  }
  int target = position;
  if (!shift) {
    // Without Shift the thumb jumps to the value under the pointer.
    target = ValueAt(point);
  } else {
    const int along = AlongOf(point);
    // With Shift the thumb steps by smallChange_ toward the pointer; a press beside the bar but
    // within the thumb's extent along it does nothing.
    const int first = AlongOf(Horizontal() ? thumb.topLeft() : thumb.bottomLeft());
    const int last = first + ThumbAlong() - 1;
    if (along < first)
      target = position - smallChange_;
    else if (along > last)
      target = position + smallChange_;
    else
      return;
  }
  if (upper)
    SetPositionU(target);
  else
    SetPositionL(target);
}

void TTrackBar2::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  // A drag follows the pointer through ValueAt, and the setters clamp the result.
  if (trackingU_)
    SetPositionU(ValueAt(point));
  else if (trackingL_)
    SetPositionL(ValueAt(point));
  else
    QWidget::mouseMoveEvent(event);
}

void TTrackBar2::mouseReleaseEvent(QMouseEvent* event) {
  // A left release ends either drag.
  if (event->button() == Qt::LeftButton) {
    trackingL_ = false;
    trackingU_ = false;
  }
  QWidget::mouseReleaseEvent(event);
}

void TTrackBar2::keyPressEvent(QKeyEvent* event) {
  int step = 0;
  // Page keys step by largeChange_ and the arrows by smallChange_. Right and Up both increase the
  // value, whatever the orientation.
  switch (event->key()) {
    case Qt::Key_PageUp:
      step = largeChange_;
      break;
    case Qt::Key_PageDown:
      step = -largeChange_;
      break;
    case Qt::Key_Right:
    case Qt::Key_Up:
      step = smallChange_;
      break;
    case Qt::Key_Left:
    case Qt::Key_Down:
      step = -smallChange_;
      break;
    default:
      return QWidget::keyPressEvent(event);
  }
  // Shift moves the upper thumb, but only when there are two.
  if (SecondThumb() && event->modifiers().testFlag(Qt::ShiftModifier))
    SetPositionU(PositionU() + step);
  else
    SetPositionL(PositionL() + step);
}

void TTrackBar2::focusInEvent(QFocusEvent* event) {
  // Repaints so that the dotted focus rectangle appears or disappears.
  update();
  QWidget::focusInEvent(event);
}

void TTrackBar2::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

void TTrackBar2::changeEvent(QEvent* event) {
  // Enabling and disabling change the dithered track, the dithered thumb and the marker's colour.
  if (event->type() == QEvent::EnabledChange)
    update();
  QWidget::changeEvent(event);
}

// ---- painting ----

void TTrackBar2::paintEvent(QPaintEvent*) {
  // Later steps cover earlier ones, so the thumbs lie over the ticks and the marker. The painted
  // signal comes last, so its receivers draw on top.
  QPainter painter(this);
  PaintTrack(painter);
  PaintTicks(painter);
  if (SecondThumb())
    PaintMidwayMarker(painter);
  PaintThumb(painter, PositionL());
  if (SecondThumb())
    PaintThumb(painter, PositionU());
  if (hasFocus()) {
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  emit painted(&painter);
}

void TTrackBar2::PaintTrack(QPainter& painter) {
  // A user-drawn track is left wholly to the drawTrack receivers.
  if (trackStyle_ == TTrackStyle::trUserDrawn) {
    emit drawTrack(&painter);
    return;
  }
  const QRect track = TrackRect();
  if (isEnabled())
    painter.fillRect(track, trackColor_);
  else
    painter.fillRect(track, DitherBrush(trackColor_, trackColor_ == kSilver ? kGray : kSilver));
  if (trackStyle_ == TTrackStyle::trRaised || trackStyle_ == TTrackStyle::trLowered)
    Draw3DEdge(painter, track, trackStyle_ == TTrackStyle::trRaised);
}

void TTrackBar2::PaintTicks(QPainter& painter) {
  // The interval is at least 1 so the loop advances. Ticks fall at Min, Min + interval and so on,
  // so Max gets a tick only if it lies on a step.
  const int interval = std::max(1, tickInterval_);
  // Before means the top or left side and after the bottom or right side; any orientation other
  // than the two single-sided ones draws both.
  const bool before = tickOrientation_ != TTickOrientation::toBottomRight;
  const bool after = tickOrientation_ != TTickOrientation::toTopLeft;
  for (int value = Min(); value <= Max(); value += interval) {
    const QPoint centre = ThumbRect(value).center();
    for (int side = 0; side < 2; ++side) {
      if ((side == 0 && !before) || (side == 1 && !after))
        continue;
      // Ticks stand just outside the thumbs' reach.
      const int gap = thumbSize_ / 2 + 1;
      QRect tick;
      if (Horizontal()) {
        const int top = side == 0 ? centre.y() - gap - tickSize_ : centre.y() + gap + 1;
        tick = QRect(centre.x() - tickSize_ / 2, top, tickSize_, tickSize_);
      } else {
        const int left = side == 0 ? centre.x() - gap - tickSize_ : centre.x() + gap + 1;
        tick = QRect(left, centre.y() - tickSize_ / 2, tickSize_, tickSize_);
      }
      switch (tickStyle_) {
        case TTickStyle::tiUserDrawn:
          // User-drawn ticks get the tick's centre and its value.
          emit drawTick(&painter, tick.center().x(), tick.center().y(), value);
          break;
        case TTickStyle::tiLine:
          painter.setPen(tickColor_);
          // A line across the bar through the middle of the tick.
          if (Horizontal())
            painter.drawLine(tick.center().x(), tick.top(), tick.center().x(), tick.bottom());
          else
            painter.drawLine(tick.left(), tick.center().y(), tick.right(), tick.center().y());
          break;
        case TTickStyle::tiSquare:
          painter.fillRect(tick, tickColor_);
          break;
        case TTickStyle::tiRaisedSquare:
        case TTickStyle::tiLoweredSquare: {
          painter.fillRect(tick, tickColor_);
          const bool raised = tickStyle_ == TTickStyle::tiRaisedSquare;
          // A raised tick is light at the top and left and grey at the bottom and right; a lowered
          // tick is the reverse.
          painter.setPen(raised ? QColor(Qt::white) : kGray);
          painter.drawLine(tick.topLeft(), tick.topRight());
          painter.drawLine(tick.topLeft(), tick.bottomLeft());
          painter.setPen(raised ? kGray : QColor(Qt::white));
          painter.drawLine(tick.bottomLeft(), tick.bottomRight());
          painter.drawLine(tick.topRight(), tick.bottomRight());
          break;
        }
      }
    }
  }
}

void TTrackBar2::PaintMidwayMarker(QPainter& painter) {
  const QRect track = TrackRect();
  // A 2-pixel bar across the track, midway between the two thumb centres.
  const QPoint middle = (ThumbRect(PositionL()).center() + ThumbRect(PositionU()).center()) / 2;
  const QColor colour = isEnabled() ? palette().color(QPalette::WindowText) : kGray;
  if (Horizontal())
    painter.fillRect(QRect(middle.x(), track.top(), 2, track.height()), colour);
  else
    painter.fillRect(QRect(track.left(), middle.y(), track.width(), 2), colour);
}

void TTrackBar2::PaintThumb(QPainter& painter, int position) {
  const QRect thumb = ThumbRect(position);
  // A user-drawn thumb gets only its top-left corner; the receiver works out its size.
  if (thumbStyle_ == TThumbStyle::tsUserDrawn) {
    emit drawThumb(&painter, thumb.x(), thumb.y());
    return;
  }
  // The pixmap is rebuilt on every paint, so style, colour and enabled changes show at once.
  painter.drawPixmap(thumb.topLeft(), ThumbPixmap());
}

// The thumb's picture, drawn lying along a horizontal bar and turned for a vertical one.
QPixmap TTrackBar2::ThumbPixmap() const {
  // Always built as along x cross. A vertical bar rotates it to cross x along, which matches
  // ThumbRect's vertical rectangle.
  const int along = ThumbAlong();
  const int cross = thumbSize_;
  QPixmap pixmap(along, cross);
  pixmap.fill(Qt::transparent);
  {
    QPainter painter(&pixmap);
    const QRect whole(0, 0, along, cross);
    if (PointerThumb()) {
      // A house shape pointing at the track's far side; the larger pointers have longer tips.
      const int tip = thumbStyle_ == TThumbStyle::tsSmallPointer    ? cross / 4
                      : thumbStyle_ == TThumbStyle::tsMediumPointer ? cross / 3
                                                                    : cross / 2;
      // The tip's depth grows with the style. For a cross of 20, the small pointer's tip is 5, the
      // medium one's 6 and the large one's 10. The straight sides end at cross - 1 - tip, and the
      // point sits at the middle of the far edge.
      const QPolygon shape({QPoint(0, 0), QPoint(along - 1, 0), QPoint(along - 1, cross - 1 - tip),
                            QPoint(along / 2, cross - 1), QPoint(0, cross - 1 - tip)});
      painter.setPen(Qt::black);
      painter.setBrush(thumbColor_);
      painter.drawPolygon(shape);
    } else {
      painter.fillRect(whole, thumbColor_);
      // A plain rectangle gets a flat grey outline. The other rectangle styles get the two-pixel
      // edge, raised only for tsRaisedRectangle.
      if (thumbStyle_ == TThumbStyle::tsRectangle) {
        painter.setPen(kGray);
        painter.drawRect(whole.adjusted(0, 0, -1, -1));
      } else {
        Draw3DEdge(painter, whole, thumbStyle_ == TThumbStyle::tsRaisedRectangle);
      }
    }
    if (!isEnabled() && ditherThumb_) {
      // SourceAtop lays the silver pattern only over pixels already painted, so a pointer's
      // transparent corners stay transparent.
      painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
      painter.fillRect(whole, QBrush(kSilver, Qt::Dense4Pattern));
    }
  }
  if (Horizontal())
    return pixmap;
  return pixmap.transformed(QTransform().rotate(90));
}

}  // namespace qiro
