#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

namespace qiro {

// A picture of its own fixed size that its owner draws into and that is shown as it is. A part
// of it can be shown dimmed around a lit rectangle (what a crop cuts away).
class TPictureCanvas : public QWidget {
 public:
  TPictureCanvas(QSize size, QWidget* parent = nullptr);

  void Fill(QColor colour);
  // Draws the frame stretched into the rectangle FittedRect gives for it; a null frame draws
  // nothing.
  void DrawFitted(const QImage& frame);
  // Dims `area` outside `lit`; an empty area dims nothing.
  void SetDimmed(const QRect& area, const QRect& lit);

  const QImage& Image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
  QRect dimmedArea_;
  QRect lit_;
};

}  // namespace qiro
