#pragma once

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <vector>

#include "media/bitmap24.h"

namespace qiro {

// One layer of the view: a picture placed on a rectangle of the frame (floating point frame
// pixels), drawn with a master alpha. The rectangle's size stretches the picture.
class TLayer : public QGraphicsPixmapItem {
 public:
  TLayer(const QImage& image, const QRectF& rect, int alpha, int kind);

  QRectF Rect() const { return QRectF(pos(), size_); }
  void SetRect(const QRectF& rect);
  void MoveTo(const QPointF& topLeft) { setPos(topLeft); }
  // A new picture; the rectangle keeps its top-left corner and takes the picture's size.
  void SetImage(const QImage& image);
  int Alpha() const { return alpha_; }
  void SetAlpha(int alpha);
  int Kind() const { return kind_; }

 private:
  void Stretch();

  QSizeF size_;
  int alpha_ = 255;
  int kind_ = 0;
};

// A frame with layers over it, shown whole with its proportions kept on a checkerboard. The
// user selects a layer by clicking it and moves it by dragging; a frame with a centre handle
// marks the selected one. Every coordinate is a frame pixel. Main thread only.
class TLayeredView : public QGraphicsView {
  Q_OBJECT

 public:
  static constexpr int kSquare = 13;
  static constexpr QRgb kGreySquare = 0xFFB0B0B0;
  static constexpr QRgb kWhiteSquare = 0xFFFFFFFF;

  explicit TLayeredView(QWidget* parent = nullptr);
  ~TLayeredView() override;

  // Copies the frame into the view's picture; a new size fits the view again.
  void SetPicture(const TBitmap24& frame);
  // A black picture of the frame's size until the first frame comes, so that items are placed
  // on the frame from the start.
  void SetPictureSize(QSize size);
  // The frame's size; before the first frame the view's own size, at scale 1.
  QSizeF PictureSize() const;
  bool HasPicture() const { return !picture_.isNull(); }
  const QImage& Picture() const { return picture_; }

  // Layers in drawing order: the first is drawn first, later ones cover it.
  const std::vector<TLayer*>& Layers() const { return layers_; }
  TLayer* AddLayer(const QImage& image, const QRectF& rect, int alpha, int kind);
  void RemoveLayer(TLayer* layer);
  void RemoveAllLayers();
  // One place earlier (drawn under its neighbour) or later in the drawing order.
  void MoveLayerDown(TLayer* layer);
  void MoveLayerUp(TLayer* layer);

  TLayer* Selected() const { return selected_; }
  void Select(TLayer* layer);
  // Call after moving or resizing the selected layer in code, so its frame follows.
  void SelectionChanged() { viewport()->update(); }

  // The frame point under a point of the view.
  QPointF ToPicture(const QPointF& viewPoint) const;
  // The frame point under the centre of the view.
  QPointF CentrePoint() const;
  // Where the frame shows in the view.
  QRect PictureArea() const;

 signals:
  // A click on the picture: the layer clicked, or none.
  void layerClicked(TLayer* layer);
  // The user dragged the layer to a new place.
  void layerDragged(TLayer* layer);
  void pointerMoved();

 protected:
  void drawBackground(QPainter* painter, const QRectF& rect) override;
  void drawForeground(QPainter* painter, const QRectF& rect) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  class TPictureItem;
  void Fit();
  void Restack();
  TLayer* LayerAt(const QPointF& viewPoint) const;

  QGraphicsScene scene_;
  QImage picture_;
  TPictureItem* pictureItem_ = nullptr;  // owned by the scene
  std::vector<TLayer*> layers_;          // owned by the scene
  TLayer* selected_ = nullptr;
  TLayer* dragged_ = nullptr;
  QPointF dragOffset_;
  QPixmap checker_;
};

}  // namespace qiro
