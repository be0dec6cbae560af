#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

namespace qiro {

// Where a frame is drawn in an area: as large as fits with its proportions kept, centred; the
// margin is rounded to nearest with halves to even.
QRect FittedRect(QSize frame, QSize area);

// A picture area of a fixed colour that shows a frame fitted and centred. The frame belongs to
// the caller and is read on every paint.
class TFittedPicture : public QWidget {
 public:
  static constexpr QRgb kBackground = 0xA6CAF0;

  explicit TFittedPicture(QWidget* parent = nullptr);

  // Null or an empty image shows the background only.
  void SetFrame(const QImage* frame);
  const QImage* Frame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const QImage* frame_ = nullptr;
};

}  // namespace qiro
