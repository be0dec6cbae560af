#include "gui/widgets/player_host.h"

#include <QMouseEvent>

namespace qiro {

TPlayerHost::TPlayerHost(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_NativeWindow);
  // The player owns every pixel: Qt neither fills nor paints the window.
  setAttribute(Qt::WA_PaintOnScreen);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::ClickFocus);
}

unsigned long TPlayerHost::WindowId() {
  return static_cast<unsigned long>(winId());
}

void TPlayerHost::paintEvent(QPaintEvent*) {
  if (onExpose)
    onExpose();
}

void TPlayerHost::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  QWidget::mousePressEvent(event);
}

}  // namespace qiro
