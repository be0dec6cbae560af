/*
 * Maps a mouse position on a rectangle control to one of its handles or its inside, and turns a
 * drag of that zone into new bounds. TrackerZoneAt tests the handle squares from TrackerHandle in
 * a fixed order, then the inset inner rectangle. DraggedBounds asks EdgesOf which edges follow the
 * mouse.
 */
#include "gui/widgets/tracker_zone.h"

#include <algorithm>
#include <array>

namespace qiro {

// Answers in the order {left, top, right, bottom}; tzInside moves all four edges, and tzNone falls
// through to all false.
TRectEdges EdgesOf(TTrackerZone zone) {
  switch (zone) {
    case TTrackerZone::tzTopLeft:
      return {true, true, false, false};
    case TTrackerZone::tzBottomRight:
      return {false, false, true, true};
    case TTrackerZone::tzBottomLeft:
      return {true, false, false, true};
    case TTrackerZone::tzTopRight:
      return {false, true, true, false};
    case TTrackerZone::tzLeft:
      return {true, false, false, false};
    case TTrackerZone::tzRight:
      return {false, false, true, false};
    case TTrackerZone::tzTop:
      return {false, true, false, false};
    case TTrackerZone::tzBottom:
      return {false, false, false, true};
    case TTrackerZone::tzInside:
      return {true, true, true, true};
    case TTrackerZone::tzNone:
      break;
  }
  return {};
}

QRect TrackerHandle(QSize size, TTrackerZone zone) {
  const int w = size.width();
  const int h = size.height();
  // For a 40 x 30 control: far_x = 35, far_y = 25, mid_x = 20 - 3 = 17, mid_y = 15 - 3 = 12.
  const int far_x = w - kTrackerHandle;
  const int far_y = h - kTrackerHandle;
  // A middle handle starts at ceil(side / 2) - 3.
  const int mid_x = (w + 1) / 2 - 3;
  const int mid_y = (h + 1) / 2 - 3;
  const auto at = [](int x, int y) { return QRect(x, y, kTrackerHandle, kTrackerHandle); };
  switch (zone) {
    case TTrackerZone::tzTopLeft:
      return at(0, 0);
    case TTrackerZone::tzBottomRight:
      return at(far_x, far_y);
    case TTrackerZone::tzBottomLeft:
      return at(0, far_y);
    case TTrackerZone::tzTopRight:
      return at(far_x, 0);
    case TTrackerZone::tzLeft:
      return at(0, mid_y);
    case TTrackerZone::tzRight:
      return at(far_x, mid_y);
    case TTrackerZone::tzTop:
      return at(mid_x, 0);
    case TTrackerZone::tzBottom:
      return at(mid_x, far_y);
    case TTrackerZone::tzNone:
    case TTrackerZone::tzInside:
      break;
  }
  return {};
}

TTrackerZone TrackerZoneAt(QSize size, QPoint point) {
  static constexpr std::array kHandleOrder = {
      TTrackerZone::tzTopLeft,  TTrackerZone::tzBottomRight, TTrackerZone::tzBottomLeft,
      TTrackerZone::tzTopRight, TTrackerZone::tzLeft,        TTrackerZone::tzRight,
      TTrackerZone::tzTop,      TTrackerZone::tzBottom,
  };
  // On a narrow control the handles overlap and the first zone in the list wins: at width 8,
  // tzTopRight starts at x = 3, yet the point (3, 0) gives tzTopLeft.
  for (const TTrackerZone zone : kHandleOrder) {
    if (TrackerHandle(size, zone).contains(point))
      return zone;
  }
  // A point in the 2-pixel frame that no handle covers gives tzNone.
  const QRect inner(kTrackerInset, kTrackerInset, size.width() - 2 * kTrackerInset,
                    size.height() - 2 * kTrackerInset);
  return inner.contains(point) ? TTrackerZone::tzInside : TTrackerZone::tzNone;
}

QRect DraggedBounds(TTrackerZone zone, const QRect& current, const QRect& atPress, QPoint pressedAt,
                    QPoint mouse) {
  const QPoint delta = mouse - pressedAt;
  // Measuring from the press-time position, not the current one, keeps successive mouse moves from
  // adding up.
  if (zone == TTrackerZone::tzInside)
    return QRect(atPress.topLeft() + delta, current.size());
  const TRectEdges edges = EdgesOf(zone);
  int left = current.x();
  int top = current.y();
  int right = RightOf(current);
  int bottom = BottomOf(current);
  // Left and top are settled first, so right and bottom keep their minimum against the new values.
  // For current (0, 0, 40 x 30) with the left edge dragged 35 pixels right: left = min(35, 40 -
  // 10) = 30, leaving a width of 10.
  if (edges.left)
    left = std::min(atPress.x() + delta.x(), right - kTrackerMinSize);
  if (edges.top)
    top = std::min(atPress.y() + delta.y(), bottom - kTrackerMinSize);
  if (edges.right)
    right = std::max(RightOf(atPress) + delta.x(), left + kTrackerMinSize);
  if (edges.bottom)
    bottom = std::max(BottomOf(atPress) + delta.y(), top + kTrackerMinSize);
  return QRect(left, top, right - left, bottom - top);
}

}  // namespace qiro
