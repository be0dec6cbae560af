#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <string>
#include <vector>

#include "gui/widgets/rect_tracker.h"

namespace qiro {
namespace {

TEST(TrackerZones, HandlesAreHitInTheirOrderThenTheInside) {
  struct TCase {
    std::string name;
    QSize size;
    QPoint at;
    TTrackerZone zone;
  };
  const std::vector<TCase> cases = {
      {"top-left corner", {65, 65}, {0, 0}, TTrackerZone::tzTopLeft},
      {"bottom-right corner", {65, 65}, {64, 64}, TTrackerZone::tzBottomRight},
      {"bottom-left corner", {65, 65}, {4, 60}, TTrackerZone::tzBottomLeft},
      {"top-right corner", {65, 65}, {60, 4}, TTrackerZone::tzTopRight},
      // A middle handle starts at ceil(65 / 2) - 3 = 30.
      {"left middle", {65, 65}, {2, 30}, TTrackerZone::tzLeft},
      {"left middle's last row", {65, 65}, {2, 34}, TTrackerZone::tzLeft},
      {"right middle", {65, 65}, {62, 32}, TTrackerZone::tzRight},
      {"top middle", {65, 65}, {30, 1}, TTrackerZone::tzTop},
      {"bottom middle", {66, 65}, {30, 63}, TTrackerZone::tzBottom},
      {"inside", {65, 65}, {32, 20}, TTrackerZone::tzInside},
      {"inside, just within the frame", {65, 65}, {2, 20}, TTrackerZone::tzInside},
      {"on the border outside the handles", {65, 65}, {1, 20}, TTrackerZone::tzNone},
      {"outside", {65, 65}, {70, 20}, TTrackerZone::tzNone},
      // On the smallest rectangle the handles overlap: the earlier one in the order wins.
      {"small: top-left before top middle", {10, 10}, {2, 2}, TTrackerZone::tzTopLeft},
      {"small: bottom-right before the middles", {10, 10}, {5, 5}, TTrackerZone::tzBottomRight},
      {"small: top-right before top middle", {10, 10}, {5, 2}, TTrackerZone::tzTopRight},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TrackerZoneAt(c.size, c.at), c.zone);
  }
}

// A tracker over a parent, driven by mouse events as the window system delivers them.
class RectTracker : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_.resize(400, 300);
    tracker_ = new TRectTracker(&parent_);
    tracker_->setGeometry(50, 50, 100, 80);
    parent_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent_));
  }

  // A mouse event at `at` in the parent's coordinates, sent to the tracker (which holds the
  // mouse from the press on, wherever it goes).
  void Send(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    const QPointF local = tracker_->mapFromParent(at);
    const QPointF global = parent_.mapToGlobal(QPointF(at));
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, local, global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(tracker_, &event);
  }
  void Drag(QPoint from, QPoint to, int steps = 4) {
    Send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int step = 1; step <= steps; ++step)
      Send(QEvent::MouseMove, from + (to - from) * step / steps, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }

  QWidget parent_;
  TRectTracker* tracker_ = nullptr;
};

TEST_F(RectTracker, CreatedAtItsDefaultSize) {
  TRectTracker fresh;
  EXPECT_EQ(fresh.size(), QSize(65, 65));
  EXPECT_EQ(fresh.minimumSize(), QSize(10, 10));
}

TEST_F(RectTracker, DragsMoveTheEdgesOfTheirZone) {
  struct TCase {
    std::string name;
    QPoint from;  // parent coordinates; the tracker is (50, 50, 100, 80)
    QPoint to;
    QRect bounds;
  };
  const std::vector<TCase> cases = {
      {"bottom-right handle", {147, 127}, {177, 147}, {50, 50, 130, 100}},
      {"top-left handle", {52, 52}, {42, 32}, {40, 30, 110, 100}},
      {"left handle", {52, 91}, {72, 91}, {70, 50, 80, 80}},
      {"top handle", {100, 51}, {100, 71}, {50, 70, 100, 60}},
      {"bottom-left handle", {51, 128}, {31, 118}, {30, 50, 120, 70}},
      {"the inside moves it whole", {100, 90}, {90, 95}, {40, 55, 100, 80}},
      // The left and top edges stop 10 pixels before the opposite ones, the others at 10 too.
      {"left handle far right", {52, 91}, {352, 91}, {140, 50, 10, 80}},
      {"top handle far down", {100, 51}, {100, 251}, {50, 120, 100, 10}},
      {"right handle far left", {148, 91}, {8, 91}, {50, 50, 10, 80}},
      {"bottom handle far up", {100, 128}, {100, 8}, {50, 50, 100, 10}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    tracker_->setGeometry(50, 50, 100, 80);
    QSignalSpy pressed(tracker_, &TRectTracker::mousePressed);
    QSignalSpy moved(tracker_, &TRectTracker::mouseMoved);
    QSignalSpy changed(tracker_, &TRectTracker::changed);
    Drag(c.from, c.to);
    EXPECT_EQ(tracker_->geometry(), c.bounds);
    ASSERT_EQ(pressed.size(), 1);
    EXPECT_EQ(pressed[0][0].toPoint(), c.from);
    ASSERT_EQ(moved.size(), 4);
    EXPECT_EQ(moved.back()[0].toPoint(), c.to);
    // The change event carries the rectangle inside the frame.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toRect(), c.bounds.adjusted(2, 2, -2, -2));
    EXPECT_EQ(tracker_->DragZone(), TTrackerZone::tzNone);
  }
}

TEST_F(RectTracker, AClickWithoutMovingOrOnTheBorderChangesNothing) {
  QSignalSpy pressed(tracker_, &TRectTracker::mousePressed);
  QSignalSpy changed(tracker_, &TRectTracker::changed);
  Drag({100, 90}, {100, 90});
  EXPECT_EQ(pressed.size(), 1);
  EXPECT_TRUE(changed.isEmpty());
  // The 2-pixel border between the handles takes no drag.
  Drag({51, 70}, {80, 70});
  EXPECT_EQ(tracker_->geometry(), QRect(50, 50, 100, 80));
  EXPECT_EQ(pressed.size(), 1);
  EXPECT_TRUE(changed.isEmpty());
}

TEST_F(RectTracker, TheOwnerMayMoveItDuringADrag) {
  // As the crop dialog does: each move it puts the left edge back to 60.
  QObject::connect(tracker_, &TRectTracker::mouseMoved, [this] {
    const QRect bounds = tracker_->geometry();
    if (bounds.x() < 60)
      tracker_->setGeometry(60, bounds.y(), bounds.right() + 1 - 60, bounds.height());
  });
  Drag({52, 91}, {12, 91});
  EXPECT_EQ(tracker_->geometry(), QRect(60, 50, 90, 80));
  // The right edge, dragged next, follows the mouse from the edge the owner left.
  Drag({148, 91}, {158, 91});
  EXPECT_EQ(tracker_->geometry(), QRect(60, 50, 100, 80));
}

TEST_F(RectTracker, TheCursorShowsWhatADragWouldDo) {
  struct TCase {
    QPoint at;  // parent coordinates
    Qt::CursorShape shape;
  };
  const TCase cases[] = {
      {{52, 52}, Qt::SizeFDiagCursor},  {{147, 127}, Qt::SizeFDiagCursor},
      {{52, 127}, Qt::SizeBDiagCursor}, {{147, 52}, Qt::SizeBDiagCursor},
      {{52, 91}, Qt::SizeHorCursor},    {{100, 52}, Qt::SizeVerCursor},
      {{100, 90}, Qt::SizeAllCursor},   {{51, 70}, Qt::ArrowCursor},
  };
  for (const TCase& c : cases) {
    Send(QEvent::MouseMove, c.at, Qt::NoButton);
    EXPECT_EQ(tracker_->cursor().shape(), c.shape) << c.at.x() << "," << c.at.y();
  }
}

TEST_F(RectTracker, PaintsHandlesAndADottedFrameWithoutFilling) {
  parent_.setAutoFillBackground(true);
  QPalette palette = parent_.palette();
  palette.setColor(QPalette::Window, QColor(0, 200, 0));
  parent_.setPalette(palette);
  const QImage shot = parent_.grab().toImage();
  EXPECT_EQ(shot.pixelColor(100, 90), QColor(0, 200, 0));  // inside: the parent shows through
  EXPECT_EQ(shot.pixelColor(52, 52), QColor(Qt::black));   // a handle
  EXPECT_EQ(shot.pixelColor(99, 127), QColor(Qt::black));  // the bottom middle handle
  // The frame's dots, black and white, along the top edge between the handles.
  int black = 0, white = 0;
  for (int x = 60; x < 90; ++x) {
    const QColor pixel = shot.pixelColor(x, 52);
    black += pixel == QColor(Qt::black) ? 1 : 0;
    white += pixel == QColor(Qt::white) ? 1 : 0;
  }
  EXPECT_GT(black, 5);
  EXPECT_GT(white, 5);
}

}  // namespace
}  // namespace qiro
