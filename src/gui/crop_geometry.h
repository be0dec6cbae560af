#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

#include "gui/widgets/tracker_zone.h"

namespace qiro {

// The four margins the crop cuts off, in preview or in video pixels.
struct TCropMargins {
  int up = 0;
  int down = 0;
  int left = 0;
  int right = 0;
  bool operator==(const TCropMargins&) const = default;
};

enum class TCropSide { csUp, csDown, csLeft, csRight };

int& MarginOf(TCropMargins& margins, TCropSide side);
int MarginOf(const TCropMargins& margins, TCropSide side);

// Where the crop rectangle may lie: the part of `preview` a frame of `video` fills when it is
// fitted in, inset by 1 pixel on each side.
QRect CropPictureBox(QSize video, const QRect& preview);

// The rectangle the margins leave of the box (never smaller than the rectangle control).
QRect RectOfMargins(const QRect& box, const TCropMargins& margins);

// The margins a rectangle leaves inside the box; a negative one counts as 0.
TCropMargins MarginsOfRect(const QRect& box, const QRect& rect);

// A margin in video pixels as the conversion takes it: rounded to nearest with halves to even,
// then an odd unit dropped.
int EvenVideoMargin(double value);

// Preview margins scaled to the video's pixels (all 0 while either size is unknown).
TCropMargins ScaleMarginsToVideo(const TCropMargins& view, QSize box, QSize video);

// Video margins shown in the preview, rounded to nearest.
TCropMargins ScaleMarginsToView(const TCropMargins& video, QSize box, QSize videoSize);

// Video margins known exactly (found by the border detection, or stored by an earlier OK) with
// the preview margins that show them: each preview margin still at its shown value stores its
// exact video margin on OK.
struct TDetectedCrop {
  TCropMargins view;
  TCropMargins video;
};
TCropMargins ConfirmedVideoMargins(const TCropMargins& view, QSize box, QSize video,
                                   const std::optional<TDetectedCrop>& detected);

// The crop rectangle over the preview and the four margins kept in step with it: the spin edits'
// rule, the rectangle's clamping to the picture box, and the reset.
class TCropEditor {
 public:
  // Places the rectangle on the box less the margins; the margins become the last accepted ones.
  void Load(const QRect& box, const TCropMargins& margins);
  // A spin edit took a new value; answers the value it is to show. Margins may always shrink; on
  // a rectangle that would become shorter than 10 pixels they may not grow. A negative margin
  // becomes 0.
  int SpinChanged(TCropSide side, int value);
  // The mouse went down on the rectangle, which is where it shows.
  void MouseDown(const QRect& rect);
  // The rectangle was moved or resized by a drag of `edges` to `rect`: answers it brought back
  // inside the box, and takes its margins. A moved rectangle keeps its size and stops at the
  // box's edges; a dragged edge stops on the box's edge, the others stay.
  QRect RectangleMoved(const QRect& rect, TRectEdges edges);
  // All margins 0: the rectangle covers the box.
  void Reset();
  // Sets all four margins at once (the border detection), the rectangle following.
  void SetMargins(const TCropMargins& margins);

  const QRect& Box() const { return box_; }
  const QRect& Rect() const { return rect_; }
  const TCropMargins& Margins() const { return margins_; }

 private:
  QRect box_;
  QRect rect_;
  TCropMargins margins_;
};

}  // namespace qiro
