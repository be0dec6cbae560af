#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "gui/widgets/position_bar.h"

namespace qiro {
namespace {

// Only the left button moves the thumb and asks for a seek: the wheel and the other buttons
// would leave the thumb where the player is not.
TEST(PositionBar, OnlyTheLeftButtonMovesTheThumbAndSeeks) {
  TPositionBar bar;
  bar.resize(300, 24);
  bar.setRange(0, 300);
  bar.setValue(50);
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  QSignalSpy seeks(&bar, &TPositionBar::seekRequested);
  const QPoint middle(bar.width() / 2, bar.height() / 2);

  for (const QPoint delta : {QPoint(0, 120), QPoint(0, -120), QPoint(120, 0)}) {
    QWheelEvent wheel(middle, bar.mapToGlobal(middle), QPoint(), delta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&bar, &wheel);
  }
  QTest::mouseClick(&bar, Qt::MiddleButton, {}, middle);
  QTest::mouseClick(&bar, Qt::RightButton, {}, middle);
  EXPECT_EQ(bar.value(), 50);
  EXPECT_EQ(seeks.count(), 0);

  QTest::mouseClick(&bar, Qt::LeftButton, {}, middle);
  EXPECT_NEAR(bar.value(), 150, 15);
  ASSERT_EQ(seeks.count(), 1);
  EXPECT_EQ(seeks.at(0).at(0).toInt(), bar.value());
}

}  // namespace
}  // namespace qiro
