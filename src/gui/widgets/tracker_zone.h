#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace qiro {

// The parts of a rectangle control that the mouse can take hold of.
enum class TTrackerZone {
  tzNone,
  tzTopLeft,
  tzBottomRight,
  tzBottomLeft,
  tzTopRight,
  tzLeft,
  tzRight,
  tzTop,
  tzBottom,
  tzInside,  // moves the whole rectangle
};

// Which edges a drag of a zone moves.
struct TRectEdges {
  bool left = false;
  bool top = false;
  bool right = false;
  bool bottom = false;
};
TRectEdges EdgesOf(TTrackerZone zone);

inline constexpr int kTrackerInset = 2;   // the drawn frame lies this far inside the bounds
inline constexpr int kTrackerHandle = 5;  // the handles' side
inline constexpr int kTrackerMinSize = 10;

// The handle of a zone in a control of `size` (control coordinates); empty for tzNone and
// tzInside.
QRect TrackerHandle(QSize size, TTrackerZone zone);

// The zone under `point` (control coordinates): the handles in the order top-left,
// bottom-right, bottom-left, top-right, left, right, top, bottom, then the inner rectangle.
TTrackerZone TrackerZoneAt(QSize size, QPoint point);

// The bounds while a zone is dragged: the dragged edges follow the mouse from where they were
// when the button went down, the others stay where they are now (the owner may have moved them
// since). A drag of the left or top edge stops 10 pixels before the opposite edge, and no side
// becomes shorter than 10 pixels.
QRect DraggedBounds(TTrackerZone zone, const QRect& current, const QRect& atPress, QPoint pressedAt,
                    QPoint mouse);

// Edges as the rectangle control counts them: one past the last pixel.
inline int RightOf(const QRect& rect) {
  return rect.x() + rect.width();
}
inline int BottomOf(const QRect& rect) {
  return rect.y() + rect.height();
}

}  // namespace qiro
