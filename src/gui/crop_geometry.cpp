/*
 * Converts between the four crop margins and the crop rectangle over the preview, and between
 * margins in preview pixels and in video pixels. The free functions hold no state. TCropEditor
 * keeps its box, rectangle and margins in step: Load sets the box first, then spin edits arrive
 * through SpinChanged and drags through MouseDown and RectangleMoved, and each path rewrites the
 * other form. Scaled video margins are made even, except that ConfirmedVideoMargins puts back
 * exact detected values for any margin the user left at its shown value.
 */
#include "gui/crop_geometry.h"

#include <algorithm>
#include <cmath>

#include "gui/widgets/fitted_picture.h"

namespace qiro {
namespace {

bool IsVertical(TCropSide side) {
  return side == TCropSide::csUp || side == TCropSide::csDown;
}

// Looping over pointers to the fields lets one clamp serve all four margins of the copy, which is
// then returned.
TCropMargins WithoutNegatives(TCropMargins margins) {
  for (int* margin : {&margins.up, &margins.down, &margins.left, &margins.right})
    *margin = std::max(0, *margin);
  return margins;
}

int Rounded(double value) {
  // std::nearbyint follows the current floating-point rounding mode, so this relies on the default
  // mode: 2.5 gives 2, and 3.5 gives 4.
  return int(std::nearbyint(value));  // to nearest, halves to even
}

}  // namespace

int& MarginOf(TCropMargins& margins, TCropSide side) {
  // csRight breaks out to the final return, so every path returns a reference, even for a value
  // outside the enum.
  switch (side) {
    case TCropSide::csUp:
      return margins.up;
    case TCropSide::csDown:
      return margins.down;
    case TCropSide::csLeft:
      return margins.left;
    case TCropSide::csRight:
      break;
  }
  return margins.right;
}

int MarginOf(const TCropMargins& margins, TCropSide side) {
  // The const overload reuses the mutable one. The reference it gets back is only read, never
  // written.
  return MarginOf(const_cast<TCropMargins&>(margins), side);
}

QRect CropPictureBox(QSize video, const QRect& preview) {
  // The fitted rectangle is taken as relative to the preview's origin, so it is first moved to the
  // preview's top-left corner and then shrunk by one pixel on each side.
  return FittedRect(video, preview.size()).translated(preview.topLeft()).adjusted(1, 1, -1, -1);
}

QRect RectOfMargins(const QRect& box, const TCropMargins& margins) {
  // Example: a box 400 wide at x 10 with left 50 and right 60 gives x 60 and width 290. When the
  // margins leave less than kTrackerMinSize, the width and height are held at that minimum.
  return QRect(box.x() + margins.left, box.y() + margins.up,
               std::max(kTrackerMinSize, box.width() - margins.left - margins.right),
               std::max(kTrackerMinSize, box.height() - margins.up - margins.down));
}

TCropMargins MarginsOfRect(const QRect& box, const QRect& rect) {
  TCropMargins margins;
  margins.up = rect.y() - box.y();
  // The bottom margin is the box's exclusive bottom edge less the rectangle's. Example: box y 10,
  // height 300; rectangle y 40, height 200 gives 310 - 240 = 70.
  margins.down = box.height() + box.y() - rect.height() - rect.y();
  margins.left = rect.x() - box.x();
  margins.right = box.width() + box.x() - rect.width() - rect.x();
  return WithoutNegatives(margins);
}

int EvenVideoMargin(double value) {
  // The value is rounded first, then integer division drops an odd unit toward zero. Examples:
  // 13.5 becomes 14; 15.2 becomes 15 and then 14; -3 becomes -2.
  return 2 * (Rounded(value) / 2);
}

TCropMargins ScaleMarginsToVideo(const TCropMargins& view, QSize box, QSize video) {
  TCropMargins scaled;
  if (box.height() > 0 && video.height() > 0) {
    // Each axis has its own factor, so a box whose shape does not match the video scales the two
    // axes differently. Example: box height 300, video height 1080, factor 3.6: a preview margin
    // of 5 gives 18, and 7 gives 25.2, then 25, then 24.
    const double factor = double(video.height()) / box.height();
    scaled.up = EvenVideoMargin(view.up * factor);
    scaled.down = EvenVideoMargin(view.down * factor);
  }
  if (box.width() > 0 && video.width() > 0) {
    const double factor = double(video.width()) / box.width();
    scaled.left = EvenVideoMargin(view.left * factor);
    scaled.right = EvenVideoMargin(view.right * factor);
  }
  return scaled;
}

TCropMargins ScaleMarginsToView(const TCropMargins& video, QSize box, QSize videoSize) {
  TCropMargins view;
  // Unlike the way to the video, these margins are not made even. An axis whose box or video size
  // is not positive stays at 0.
  if (box.height() > 0 && videoSize.height() > 0) {
    const double factor = double(box.height()) / videoSize.height();
    view.up = Rounded(video.up * factor);
    view.down = Rounded(video.down * factor);
  }
  if (box.width() > 0 && videoSize.width() > 0) {
    const double factor = double(box.width()) / videoSize.width();
    view.left = Rounded(video.left * factor);
    view.right = Rounded(video.right * factor);
  }
  return view;
}

TCropMargins ConfirmedVideoMargins(const TCropMargins& view, QSize box, QSize video,
                                   const std::optional<TDetectedCrop>& detected) {
  // Example: the detected view up is 10 and the detected video up is 37. If the spin still shows
  // 10, the result takes 37, and it stays odd. If the user stepped it to 11, the scaled even value
  // is used.
  TCropMargins confirmed = ScaleMarginsToVideo(view, box, video);
  if (!detected || box.isEmpty() || video.isEmpty())
    return confirmed;
  // Side by side: adjusting one margin keeps the exact value of the others.
  for (const TCropSide side :
       {TCropSide::csUp, TCropSide::csDown, TCropSide::csLeft, TCropSide::csRight}) {
    // Each side is compared on its own, so changing one margin drops only that side's exact value.
    if (MarginOf(view, side) == MarginOf(detected->view, side))
      MarginOf(confirmed, side) = MarginOf(detected->video, side);
  }
  return confirmed;
}

void TCropEditor::Load(const QRect& box, const TCropMargins& margins) {
  box_ = box;
  SetMargins(margins);
}

void TCropEditor::SetMargins(const TCropMargins& margins) {
  // Negative margins are cleared before the rectangle is built from them.
  margins_ = WithoutNegatives(margins);
  rect_ = RectOfMargins(box_, margins_);
}

void TCropEditor::Reset() {
  SetMargins({});
}

int TCropEditor::SpinChanged(TCropSide side, int value) {
  const int last = MarginOf(margins_, side);
  TCropMargins wanted = margins_;
  MarginOf(wanted, side) = value;
  // extent is the size the rectangle would have after the change. Example: box height 100, up 40,
  // down 45; stepping up to 50 leaves 5, below the minimum, so the old 40 is answered and nothing
  // changes.
  const int extent = IsVertical(side) ? box_.height() - wanted.up - wanted.down
                                      : box_.width() - wanted.left - wanted.right;
  // Margins may always shrink, but may not grow past the rectangle's smallest size.
  if (value > last && extent < kTrackerMinSize)
    return last;
  // A step below zero passes the growth test, since it is not larger than the last value, and is
  // clamped to 0 here.
  value = std::max(0, value);
  MarginOf(margins_, side) = value;
  const QRect full = RectOfMargins(box_, margins_);
  // Only the changed axis is rebuilt from the margins; the other axis keeps the rectangle as it
  // stood, whatever a drag left there.
  if (IsVertical(side))
    rect_ = QRect(rect_.x(), full.y(), rect_.width(), full.height());
  else
    rect_ = QRect(full.x(), rect_.y(), full.width(), rect_.height());
  return value;
}

void TCropEditor::MouseDown(const QRect& rect) {
  // rect_ takes the tracker's geometry as it is shown, so the later drag reports start from where
  // it actually stands.
  rect_ = rect;
}

namespace {

// One axis of the rectangle, [first, last) inside [low, high).
void KeepInside(int& first, int& last, bool firstDragged, bool lastDragged, int low, int high) {
  // When both ends are dragged, the rectangle is being moved rather than resized.
  if (firstDragged && lastDragged) {
    // Moved: the size stays, the position stops at the box's edges.
    const int extent = last - first;
    // Example: low 0, high 100, first 80, last 120. The size 40 holds, first becomes min(80, 60) =
    // 60, and last becomes 100.
    first = std::max(low, std::min(first, high - extent));
    last = first + extent;
    return;
  }
  // A dragged first edge stops at low and at least kTrackerMinSize before last. Example: with last
  // 50, a first of -5 becomes 0 and a first of 45 becomes 40.
  if (firstDragged)
    first = std::min(std::max(first, low), last - kTrackerMinSize);
  if (lastDragged)
    last = std::max(std::min(last, high), first + kTrackerMinSize);
}

}  // namespace

QRect TCropEditor::RectangleMoved(const QRect& rect, TRectEdges edges) {
  // The two axes are clamped on their own, and then the margins are worked out again from the
  // clamped rectangle so that the spin edits can follow.
  int left = rect.x();
  int right = RightOf(rect);
  int top = rect.y();
  int bottom = BottomOf(rect);
  KeepInside(left, right, edges.left, edges.right, box_.x(), RightOf(box_));
  KeepInside(top, bottom, edges.top, edges.bottom, box_.y(), BottomOf(box_));
  rect_ = QRect(left, top, right - left, bottom - top);
  margins_ = MarginsOfRect(box_, rect_);
  return rect_;
}

}  // namespace qiro
