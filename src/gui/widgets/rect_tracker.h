#pragma once

#include <QRect>
#include <QWidget>

#include "gui/widgets/tracker_zone.h"

namespace qiro {

// A rectangle the user moves and resizes with the mouse over what its parent shows: a dotted
// frame 2 pixels inside its bounds with eight handles, and nothing filled. Positions it reports
// are in its parent's coordinates.
class TRectTracker : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kDefaultSize = 65;

  explicit TRectTracker(QWidget* parent = nullptr);

  // The bounds inset by 2, in the parent's coordinates.
  QRect InnerRect() const;
  // The zone being dragged; tzNone while the button is up.
  TTrackerZone DragZone() const { return dragZone_; }

 signals:
  // The left button went down on a handle or inside.
  void mousePressed(QPoint at);
  // A drag changed the bounds; the owner may still move them.
  void mouseMoved(QPoint at);
  // The button was released after the bounds changed.
  void changed(QRect inner);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPoint InParent(const QMouseEvent& event) const;

  TTrackerZone dragZone_ = TTrackerZone::tzNone;
  QPoint pressedAt_;
  QRect atPress_;
};

}  // namespace qiro
