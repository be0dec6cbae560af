/*
 * A child widget whose own geometry is the rectangle. A press on a handle or inside records the
 * zone, the pointer in parent coordinates and the geometry at the press. Each move then sets the
 * geometry from DraggedBounds with those values, and the release emits changed with the inset
 * rectangle if the geometry differs.
 */
#include "gui/widgets/rect_tracker.h"

#include <QMouseEvent>
#include <QPainter>

namespace qiro {
namespace {

// The two pairs of opposite corners get the two diagonal cursors, the side zones get horizontal or
// vertical arrows, and the inside gets the move cursor. No zone gives the plain arrow.
Qt::CursorShape CursorOf(TTrackerZone zone) {
  switch (zone) {
    case TTrackerZone::tzTopLeft:
    case TTrackerZone::tzBottomRight:
      return Qt::SizeFDiagCursor;
    case TTrackerZone::tzBottomLeft:
    case TTrackerZone::tzTopRight:
      return Qt::SizeBDiagCursor;
    case TTrackerZone::tzLeft:
    case TTrackerZone::tzRight:
      return Qt::SizeHorCursor;
    case TTrackerZone::tzTop:
    case TTrackerZone::tzBottom:
      return Qt::SizeVerCursor;
    case TTrackerZone::tzInside:
      return Qt::SizeAllCursor;
    case TTrackerZone::tzNone:
      break;
  }
  return Qt::ArrowCursor;
}

// The eight zones that paintEvent draws a handle for; tzInside and tzNone have none.
constexpr TTrackerZone kHandles[] = {
    TTrackerZone::tzTopLeft,  TTrackerZone::tzBottomRight, TTrackerZone::tzBottomLeft,
    TTrackerZone::tzTopRight, TTrackerZone::tzLeft,        TTrackerZone::tzRight,
    TTrackerZone::tzTop,      TTrackerZone::tzBottom,
};

}  // namespace

TRectTracker::TRectTracker(QWidget* parent) : QWidget(parent) {
  resize(kDefaultSize, kDefaultSize);
  setMinimumSize(kTrackerMinSize, kTrackerMinSize);
  // Tracking is on so that mouseMoveEvent can change the cursor while no button is down.
  setMouseTracking(true);
}

QRect TRectTracker::InnerRect() const {
  return geometry().adjusted(kTrackerInset, kTrackerInset, -kTrackerInset, -kTrackerInset);
}

QPoint TRectTracker::InParent(const QMouseEvent& event) const {
  // From the screen position: the control itself moves while it is dragged.
  const QPoint global = event.globalPosition().toPoint();
  return parentWidget() != nullptr ? parentWidget()->mapFromGlobal(global) : global;
}

void TRectTracker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // One pixel off the right and bottom, because a one-pixel pen's rectangle covers one pixel more
  // than its width and height.
  const QRect frame =
      rect().adjusted(kTrackerInset, kTrackerInset, -kTrackerInset - 1, -kTrackerInset - 1);
  // Dots of black over a white line: the frame stays visible on dark and light pictures.
  painter.setPen(QPen(Qt::white, 1));
  painter.drawRect(frame);
  painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
  painter.drawRect(frame);
  painter.setPen(QPen(Qt::white, 1));
  for (const TTrackerZone zone : kHandles) {
    const QRect handle = TrackerHandle(size(), zone);
    painter.fillRect(handle, Qt::black);
    // A black square with a white outline inside its edge.
    painter.drawRect(handle.adjusted(0, 0, -1, -1));
  }
}

void TRectTracker::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return QWidget::mousePressEvent(event);
  const TTrackerZone zone = TrackerZoneAt(size(), event->position().toPoint());
  // A press outside every zone starts no drag.
  if (zone == TTrackerZone::tzNone)
    return;
  dragZone_ = zone;
  pressedAt_ = InParent(*event);
  // The press point and geometry stay fixed for the whole drag, so each move is computed from the
  // press rather than added to the last move.
  atPress_ = geometry();
  update();
  emit mousePressed(pressedAt_);
}

void TRectTracker::mouseMoveEvent(QMouseEvent* event) {
  if (dragZone_ == TTrackerZone::tzNone) {
    setCursor(CursorOf(TrackerZoneAt(size(), event->position().toPoint())));
    return;
  }
  const QPoint at = InParent(*event);
  setGeometry(DraggedBounds(dragZone_, geometry(), atPress_, pressedAt_, at));
  emit mouseMoved(at);
}

void TRectTracker::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || dragZone_ == TTrackerZone::tzNone)
    return QWidget::mouseReleaseEvent(event);
  dragZone_ = TTrackerZone::tzNone;
  setCursor(CursorOf(TrackerZoneAt(size(), event->position().toPoint())));
  // A press and release with no change emits nothing.
  if (geometry() != atPress_)
    emit changed(InnerRect());
}

}  // namespace qiro
