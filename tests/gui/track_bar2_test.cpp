#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "gui/widgets/track_bar2.h"

namespace qiro {
namespace {

struct TSetterCase {
  std::string name;
  bool secondThumb;
  int max, positionL, positionU;
  std::function<void(TTrackBar2&)> change;
  int expectedL, expectedU;
  int expectedEvents;
};

// A bar brought to the starting state without counting those changes.
void Prepare(TTrackBar2& bar, bool secondThumb, int max, int positionL, int positionU) {
  bar.SetMax(max);
  bar.SetSecondThumb(secondThumb);
  bar.SetPositionU(positionU);
  bar.SetPositionL(positionL);
  ASSERT_EQ(bar.PositionL(), positionL);
  ASSERT_EQ(bar.PositionU(), positionU);
}

TEST(TrackBar2, CreatedWithItsDefaults) {
  TTrackBar2 bar;
  EXPECT_EQ(bar.size(), QSize(500, 50));
  EXPECT_EQ(bar.Orientation(), TTrackOrientation::toHorizontal);  // the longer side wins
  EXPECT_EQ(bar.Min(), 0);
  EXPECT_EQ(bar.Max(), 20);
  EXPECT_EQ(bar.PositionL(), 0);
  EXPECT_EQ(bar.PositionU(), 10);
  EXPECT_FALSE(bar.SecondThumb());
  EXPECT_EQ(bar.SmallChange(), 1);
  EXPECT_EQ(bar.LargeChange(), 2);
  EXPECT_EQ(bar.focusPolicy(), Qt::StrongFocus);
}

TEST(TrackBar2, SettersClampAndFireTheChangeEvent) {
  const auto setL = [](int v) { return [v](TTrackBar2& bar) { bar.SetPositionL(v); }; };
  const auto setU = [](int v) { return [v](TTrackBar2& bar) { bar.SetPositionU(v); }; };
  const std::vector<TSetterCase> cases = {
      {"lower pushed past the upper stops below it", true, 30, 0, 20, setL(25), 19, 20, 1},
      {"lower pushed against the upper again still fires", true, 30, 19, 20, setL(25), 19, 20, 1},
      {"upper pushed below the lower stops above it", true, 20, 5, 10, setU(3), 5, 6, 1},
      {"upper beyond Max gives Max", true, 30, 0, 20, setU(40), 0, 30, 1},
      {"same lower value does nothing", true, 30, 4, 20, setL(4), 4, 20, 0},
      {"same upper value does nothing", true, 30, 4, 20, setU(20), 4, 20, 0},
      {"lower inside the range is taken", true, 30, 4, 20, setL(12), 12, 20, 1},
      {"single thumb: lower beyond Max gives Max", false, 20, 3, 10, setL(25), 20, 10, 1},
      {"single thumb: lower below Min gives Min", false, 20, 3, 10, setL(-4), 0, 10, 1},
      {"lowering Max lowers the upper quietly", true, 30, 0, 20,
       [](TTrackBar2& bar) { bar.SetMax(10); }, 0, 10, 0},
      {"raising Min raises the lower quietly", true, 30, 2, 20,
       [](TTrackBar2& bar) { bar.SetMin(8); }, 8, 20, 0},
      {"lowering Max below both thumbs keeps them apart", true, 30, 15, 20,
       [](TTrackBar2& bar) { bar.SetMax(10); }, 9, 10, 0},
  };
  for (const TSetterCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTrackBar2 bar;
    Prepare(bar, c.secondThumb, c.max, c.positionL, c.positionU);
    QSignalSpy spy(&bar, &TTrackBar2::changed);
    c.change(bar);
    EXPECT_EQ(bar.PositionL(), c.expectedL);
    EXPECT_EQ(bar.PositionU(), c.expectedU);
    EXPECT_EQ(spy.count(), c.expectedEvents);
  }
}

TEST(TrackBar2, TurningOnTheSecondThumbSeparatesTheThumbs) {
  TTrackBar2 bar;
  bar.SetPositionL(20);
  bar.SetSecondThumb(true);
  EXPECT_EQ(bar.PositionL(), 19);
  EXPECT_EQ(bar.PositionU(), 20);
}

// The editor's bar: 237 x 21, 12-pixel rectangle thumbs, range 0..20 with thumbs at 5 and 15.
// The lower thumb spans x 59..64, the upper one 171..176; the halves meet at x 117.
class TrackBar2Mouse : public ::testing::Test {
 protected:
  void SetUp() override {
    bar_.resize(237, 21);
    bar_.SetThumbSize(12);
    bar_.SetThumbStyle(TThumbStyle::tsRectangle);
    Prepare(bar_, true, 20, 5, 15);
    bar_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar_));
    ASSERT_EQ(bar_.Orientation(), TTrackOrientation::toHorizontal);
    ASSERT_EQ(bar_.ThumbRect(5), QRect(59, 4, 6, 12));
    ASSERT_EQ(bar_.ThumbRect(15), QRect(171, 4, 6, 12));
  }
  void Click(int x, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(&bar_, Qt::LeftButton, modifiers, QPoint(x, 10));
  }

  TTrackBar2 bar_;
};

TEST_F(TrackBar2Mouse, EachHalfMovesItsOwnThumb) {
  struct TClick {
    int x;
    bool shift;
    int expectedL, expectedU;
  };
  const std::vector<TClick> clicks = {
      {30, false, 2, 15},   // left of the lower thumb: jump there
      {30, true, 4, 15},    // with Shift: one step toward the click
      {100, false, 8, 15},  // right of the lower thumb, still its half
      {100, true, 6, 15},   //
      {130, false, 5, 11},  // past the midpoint: the upper thumb's half
      {130, true, 5, 14},   //
      {200, false, 5, 17},  // right of the upper thumb
      {200, true, 5, 16},   //
      {236, false, 5, 20},  // the far end
  };
  for (const TClick& click : clicks) {
    SCOPED_TRACE(click.x);
    SCOPED_TRACE(click.shift);
    bar_.SetPositionL(5);
    bar_.SetPositionU(15);
    QSignalSpy spy(&bar_, &TTrackBar2::changed);
    Click(click.x, click.shift ? Qt::ShiftModifier : Qt::NoModifier);
    EXPECT_EQ(bar_.PositionL(), click.expectedL);
    EXPECT_EQ(bar_.PositionU(), click.expectedU);
    EXPECT_EQ(spy.count(), 1);
  }
}

TEST_F(TrackBar2Mouse, ShiftClickAboveTheThumbSpanDoesNothing) {
  QSignalSpy spy(&bar_, &TTrackBar2::changed);
  QTest::mouseClick(&bar_, Qt::LeftButton, Qt::ShiftModifier, QPoint(61, 1));
  EXPECT_EQ(bar_.PositionL(), 5);
  EXPECT_EQ(spy.count(), 0);
}

TEST_F(TrackBar2Mouse, DraggingTheUpperThumbFollowsThePointerThroughItsSetter) {
  QSignalSpy spy(&bar_, &TTrackBar2::changed);
  QTest::mousePress(&bar_, Qt::LeftButton, {}, QPoint(173, 10));
  EXPECT_TRUE(bar_.TrackingU());
  EXPECT_FALSE(bar_.TrackingL());
  EXPECT_EQ(bar_.PositionU(), 15);  // pressing on a thumb only picks it up
  QTest::mouseMove(&bar_, QPoint(200, 10));
  EXPECT_EQ(bar_.PositionU(), 17);
  QTest::mouseMove(&bar_, QPoint(40, 10));  // dragged past the lower thumb: stops above it
  EXPECT_EQ(bar_.PositionU(), 6);
  EXPECT_EQ(bar_.PositionL(), 5);
  QTest::mouseRelease(&bar_, Qt::LeftButton, {}, QPoint(40, 10));
  EXPECT_FALSE(bar_.TrackingU());
  EXPECT_EQ(spy.count(), 2);
  QTest::mouseMove(&bar_, QPoint(200, 10));
  EXPECT_EQ(bar_.PositionU(), 6);  // no longer dragging
}

TEST_F(TrackBar2Mouse, DraggingTheLowerThumb) {
  QTest::mousePress(&bar_, Qt::LeftButton, {}, QPoint(61, 10));
  EXPECT_TRUE(bar_.TrackingL());
  QTest::mouseMove(&bar_, QPoint(120, 10));
  EXPECT_EQ(bar_.PositionL(), 10);
  QTest::mouseMove(&bar_, QPoint(230, 10));
  EXPECT_EQ(bar_.PositionL(), 14);
  QTest::mouseRelease(&bar_, Qt::LeftButton, {}, QPoint(230, 10));
  EXPECT_FALSE(bar_.TrackingL());
}

TEST_F(TrackBar2Mouse, KeysStepTheLowerThumbOrWithShiftTheUpper) {
  struct TKey {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int expectedL, expectedU;
  };
  const std::vector<TKey> keys = {
      {Qt::Key_Right, {}, 6, 15},
      {Qt::Key_Up, {}, 6, 15},
      {Qt::Key_Left, {}, 4, 15},
      {Qt::Key_Down, {}, 4, 15},
      {Qt::Key_PageUp, {}, 7, 15},
      {Qt::Key_PageDown, {}, 3, 15},
      {Qt::Key_Right, Qt::ShiftModifier, 5, 16},
      {Qt::Key_PageDown, Qt::ShiftModifier, 5, 13},
  };
  for (const TKey& k : keys) {
    SCOPED_TRACE(k.key);
    bar_.SetPositionL(5);
    bar_.SetPositionU(15);
    QTest::keyClick(&bar_, k.key, k.modifiers);
    EXPECT_EQ(bar_.PositionL(), k.expectedL);
    EXPECT_EQ(bar_.PositionU(), k.expectedU);
  }
  // Without a second thumb Shift changes nothing about which thumb moves.
  bar_.SetSecondThumb(false);
  QTest::keyClick(&bar_, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(bar_.PositionL(), 6);
  // Against the end the setter clamps, and still reports the change.
  bar_.SetPositionL(20);
  QSignalSpy spy(&bar_, &TTrackBar2::changed);
  QTest::keyClick(&bar_, Qt::Key_PageUp);
  EXPECT_EQ(bar_.PositionL(), 20);
  EXPECT_EQ(spy.count(), 1);
}

TEST_F(TrackBar2Mouse, OrientationFollowsTheLongerSide) {
  bar_.resize(21, 237);
  QApplication::processEvents();
  EXPECT_EQ(bar_.Orientation(), TTrackOrientation::toVertical);
  // Vertical runs from Max at the top: a click near the top is the upper thumb's.
  QTest::mouseClick(&bar_, Qt::LeftButton, {}, QPoint(10, 5));
  EXPECT_EQ(bar_.PositionU(), 20);
  QTest::mouseClick(&bar_, Qt::LeftButton, {}, QPoint(10, 230));
  EXPECT_EQ(bar_.PositionL(), 0);

  bar_.SetOrientation(TTrackOrientation::toHorizontal);
  QApplication::processEvents();
  EXPECT_EQ(bar_.size(), QSize(237, 21));
  EXPECT_EQ(bar_.Orientation(), TTrackOrientation::toHorizontal);
}

// Default 500 x 50 bar, 20-pixel raised thumbs at 0 and 10, flat green track, red square ticks.
TEST(TrackBar2, PaintsTrackTicksThumbsAndTheMidwayMarker) {
  TTrackBar2 bar;
  bar.setFocusPolicy(Qt::NoFocus);
  bar.SetSecondThumb(true);
  bar.SetTrackStyle(TTrackStyle::trFlat);
  bar.SetTrackColor(Qt::green);
  bar.SetTickStyle(TTickStyle::tiSquare);
  bar.SetTickColor(Qt::red);
  bar.SetThumbColor(Qt::blue);
  ASSERT_EQ(bar.TrackRect(), QRect(10, 20, 480, 10));
  ASSERT_EQ(bar.ThumbRect(0), QRect(5, 15, 10, 20));
  ASSERT_EQ(bar.ThumbRect(10), QRect(245, 15, 10, 20));

  QImage image = bar.grab().toImage();
  EXPECT_EQ(image.pixelColor(60, 25), QColor(Qt::green));  // track
  EXPECT_EQ(image.pixelColor(60, 10), bar.palette().color(QPalette::Window));
  EXPECT_EQ(image.pixelColor(9, 25), QColor(Qt::blue));    // lower thumb, inside its edge
  EXPECT_EQ(image.pixelColor(5, 15), QColor(Qt::white));   // its raised outer edge
  EXPECT_EQ(image.pixelColor(249, 25), QColor(Qt::blue));  // upper thumb
  EXPECT_EQ(image.pixelColor(129, 25), bar.palette().color(QPalette::WindowText));  // marker
  EXPECT_EQ(image.pixelColor(130, 25), bar.palette().color(QPalette::WindowText));
  EXPECT_EQ(image.pixelColor(131, 25), QColor(Qt::green));
  // Ticks above and below the thumbs' reach at every value, e.g. at 5 and 15.
  EXPECT_EQ(image.pixelColor(128, 9), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(128, 38), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(368, 9), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(140, 9), bar.palette().color(QPalette::Window));

  // The editor's setting: user-drawn ticks with nobody drawing them leave no ticks.
  bar.SetTickStyle(TTickStyle::tiUserDrawn);
  image = bar.grab().toImage();
  EXPECT_EQ(image.pixelColor(128, 9), bar.palette().color(QPalette::Window));

  // Disabled: the track is dithered with silver, the thumbs with silver dots.
  bar.setEnabled(false);
  image = bar.grab().toImage();
  const QColor silver(192, 192, 192);
  const QColor a = image.pixelColor(60, 25);
  const QColor b = image.pixelColor(61, 25);
  EXPECT_TRUE((a == QColor(Qt::green) && b == silver) || (a == silver && b == QColor(Qt::green)))
      << a.name().toStdString() << " " << b.name().toStdString();
  int silverInThumb = 0;
  for (int y = 18; y < 32; ++y)
    for (int x = 8; x < 12; ++x)
      silverInThumb += image.pixelColor(x, y) == silver ? 1 : 0;
  EXPECT_GT(silverInThumb, 0);
  EXPECT_LT(silverInThumb, 4 * 14);
}

}  // namespace
}  // namespace qiro
