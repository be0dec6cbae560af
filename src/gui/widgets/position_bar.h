#pragma once

#include <QSlider>

namespace qiro {

// A horizontal track bar without ticks that asks for a seek when the left mouse button is
// released over it. A click on the groove moves the thumb there at once. Only the left button
// moves it: the wheel and the other buttons would move the thumb without a seek, so the bar
// would show a place the player is not at. The thumb can be hidden (a file of unknown length):
// the bar then takes no clicks.
class TPositionBar : public QSlider {
  Q_OBJECT

 public:
  explicit TPositionBar(QWidget* parent = nullptr);

  void SetThumbVisible(bool visible);
  bool ThumbVisible() const { return thumbVisible_; }

 signals:
  void seekRequested(int position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  int ValueAt(const QPoint& point) const;

  bool thumbVisible_ = true;
};

}  // namespace qiro
