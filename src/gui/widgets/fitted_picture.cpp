/*
 * Computes where a frame goes inside an area and paints a widget that fills itself with a fixed
 * colour and draws the caller's frame into that rectangle. SetFrame only stores the pointer and
 * schedules a repaint, so the image must stay alive while it is set.
 */
#include "gui/widgets/fitted_picture.h"

#include <QPainter>
#include <cmath>

namespace qiro {

QRect FittedRect(QSize frame, QSize area) {
  if (frame.isEmpty() || area.isEmpty())
    return QRect(QPoint(0, 0), area);
  // Shrink factors per axis; the larger one limits the fit. For a 1920 x 1080 frame in 400 x 300:
  // a = 4.8, b = 3.6, so margin = nearbyint((300 - 225) / 2) = nearbyint(37.5) = 38, giving (0,
  // 38, 400, 224).
  const double a = double(frame.width()) / area.width();
  const double b = double(frame.height()) / area.height();
  if (a >= b) {
    const int margin = int(std::nearbyint((area.height() - frame.height() / a) / 2));
    return QRect(0, margin, area.width(), area.height() - 2 * margin);
  }
  const int margin = int(std::nearbyint((area.width() - frame.width() / b) / 2));
  return QRect(margin, 0, area.width() - 2 * margin, area.height());
}

TFittedPicture::TFittedPicture(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TFittedPicture::SetFrame(const QImage* frame) {
  frame_ = frame;
  update();
}

void TFittedPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(kBackground));
  if (frame_ == nullptr || frame_->isNull())
    return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(FittedRect(frame_->size(), size()), *frame_);
}

}  // namespace qiro
