#pragma once

#include <QWidget>
#include <functional>

namespace qiro {

// A native window of its own that a player draws into (SDL takes it over through its window
// id). Qt does not paint it; an expose asks the player to draw its picture again, and a click
// gives it the keyboard focus.
class TPlayerHost : public QWidget {
 public:
  explicit TPlayerHost(QWidget* parent = nullptr);

  // The X11 window id to hand to the player; creates the native window when needed.
  unsigned long WindowId();
  // Called when the window was exposed and needs the picture again.
  std::function<void()> onExpose;

  QPaintEngine* paintEngine() const override { return nullptr; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace qiro
