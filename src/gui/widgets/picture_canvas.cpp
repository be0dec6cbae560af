/*
 * Keeps an offscreen RGB32 image the size of the widget, which Fill and DrawFitted draw into and
 * paintEvent copies to the screen. Over that image it darkens the dimmed area outside the lit
 * rectangle.
 */
#include "gui/widgets/picture_canvas.h"

#include <QPainter>
#include <QRegion>

#include "gui/widgets/fitted_picture.h"

namespace qiro {

TPictureCanvas::TPictureCanvas(QSize size, QWidget* parent)
    : QWidget(parent), image_(size, QImage::Format_RGB32) {
  setFixedSize(size);
  setAttribute(Qt::WA_OpaquePaintEvent);
  image_.fill(Qt::black);
}

void TPictureCanvas::Fill(QColor colour) {
  image_.fill(colour);
  update();
}

void TPictureCanvas::DrawFitted(const QImage& frame) {
  if (frame.isNull())
    return;
  QPainter painter(&image_);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(FittedRect(frame.size(), image_.size()), frame);
  painter.end();
  update();
}

void TPictureCanvas::SetDimmed(const QRect& area, const QRect& lit) {
  if (area == dimmedArea_ && lit == lit_)
    return;
  dimmedArea_ = area;
  lit_ = lit;
  update();
}

void TPictureCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, image_);
  if (dimmedArea_.isEmpty())
    return;
  // The clip is the area minus the lit rectangle, so only the cut-away part gets the black of
  // alpha 110 out of 255.
  painter.setClipRegion(QRegion(dimmedArea_).subtracted(QRegion(lit_)));
  painter.fillRect(dimmedArea_, QColor(0, 0, 0, 110));
}

}  // namespace qiro
