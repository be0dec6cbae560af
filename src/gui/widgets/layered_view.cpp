/*
 * A scene-based editor for a frame with layers over it. A picture item at z -1 paints straight
 * from picture_, and TLayer pixmap items sit above it with z equal to their index in layers_. Fit
 * scales the view so the whole picture shows, and SetPicture copies rows into picture_. A left
 * press selects the topmost visible layer under the pointer and drags it, and drawForeground
 * outlines the selection in viewport pixels. The destructor empties the scene before picture_
 * goes, because the picture item reads it.
 */
#include "gui/widgets/layered_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <algorithm>
#include <cstring>
#include <memory>

namespace qiro {

// The frame under the layers, drawn from the view's picture without a copy of its own.
class TLayeredView::TPictureItem : public QGraphicsItem {
 public:
  // Keeps only a reference to the view's image. Z -1 keeps it under every layer, because Restack
  // gives layers z 0 and up.
  explicit TPictureItem(const QImage& picture) : picture_(picture) { setZValue(-1); }

  // Call before the picture changes size.
  void Resized() { prepareGeometryChange(); }

  // The bounds follow the image's current size, which is why Resized (prepareGeometryChange) must
  // run before picture_ is replaced with one of another size.
  QRectF boundingRect() const override { return QRectF(QPointF(0, 0), picture_.size()); }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(boundingRect(), picture_);
  }

 private:
  const QImage& picture_;
};

// The pixmap keeps the image's natural size, and Stretch then scales it by a transform to fill the
// rectangle. kind is only stored and handed back.
TLayer::TLayer(const QImage& image, const QRectF& rect, int alpha, int kind)
    : QGraphicsPixmapItem(QPixmap::fromImage(image)), size_(rect.size()), kind_(kind) {
  setTransformationMode(Qt::SmoothTransformation);
  // The item's shape is its whole rectangle, transparent pixels included.
  setShapeMode(QGraphicsPixmapItem::BoundingRectShape);
  setPos(rect.topLeft());
  SetAlpha(alpha);
  Stretch();
}

void TLayer::SetRect(const QRectF& rect) {
  setPos(rect.topLeft());
  size_ = rect.size();
  Stretch();
}

void TLayer::SetImage(const QImage& image) {
  setPixmap(QPixmap::fromImage(image));
  size_ = image.size();
  Stretch();
}

void TLayer::SetAlpha(int alpha) {
  // Out-of-range values are clamped before use. For example, 300 becomes 255, and 128 gives an
  // opacity of about 0.502.
  alpha_ = std::clamp(alpha, 0, 255);
  setOpacity(alpha_ / 255.0);
}

// Scales the natural pixmap to size_; a 100 x 50 pixmap in a 200 x 25 rectangle gets scale (2,
// 0.5). An empty pixmap leaves the transform untouched, so nothing is divided by zero.
void TLayer::Stretch() {
  const QSize natural = pixmap().size();
  if (natural.isEmpty())
    return;
  setTransform(
      QTransform::fromScale(size_.width() / natural.width(), size_.height() / natural.height()));
}

TLayeredView::TLayeredView(QWidget* parent) : QGraphicsView(parent) {
  // The unique_ptr holds the item until the scene takes ownership; pictureItem_ keeps a non-owning
  // pointer for Resized and update.
  auto picture = std::make_unique<TPictureItem>(picture_);
  pictureItem_ = picture.get();
  scene_.addItem(picture.release());
  setScene(&scene_);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setAlignment(Qt::AlignCenter);
  setFrameShape(QFrame::NoFrame);
  setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
  setMouseTracking(true);

  // One tile of four squares: white, with grey at the top-left and bottom-right, so
  // drawTiledPixmap forms a checkerboard.
  checker_ = QPixmap(2 * kSquare, 2 * kSquare);
  checker_.fill(QColor::fromRgba(kWhiteSquare));
  QPainter painter(&checker_);
  painter.fillRect(0, 0, kSquare, kSquare, QColor::fromRgba(kGreySquare));
  painter.fillRect(kSquare, kSquare, kSquare, kSquare, QColor::fromRgba(kGreySquare));
  painter.end();
  Fit();
}

TLayeredView::~TLayeredView() {
  // The scene's items go first: the picture item paints from picture_.
  setScene(nullptr);
  scene_.clear();
}

void TLayeredView::SetPicture(const TBitmap24& frame) {
  const QSize size(frame.Width(), frame.Height());
  // An empty frame is ignored and the previous picture stays.
  if (size.isEmpty())
    return;
  const bool resized = picture_.size() != size;
  if (resized) {
    pictureItem_->Resized();
    picture_ = QImage(size, QImage::Format_BGR888);
  }
  // Copies row by row, three bytes a pixel as Format_BGR888 stores them, because QImage pads each
  // scan line to four bytes.
  for (int row = 0; row < size.height(); ++row)
    std::memcpy(picture_.scanLine(row), frame.ScanLine(row), std::size_t(size.width()) * 3);
  // Refits only when the size changed; a frame of the same size just repaints.
  if (resized)
    Fit();
  pictureItem_->update();
}

void TLayeredView::SetPictureSize(QSize size) {
  if (size.isEmpty() || size == picture_.size())
    return;
  pictureItem_->Resized();
  picture_ = QImage(size, QImage::Format_BGR888);
  picture_.fill(Qt::black);
  Fit();
  pictureItem_->update();
}

QSizeF TLayeredView::PictureSize() const {
  // Without a picture the scene is the viewport's size, so layers placed before the first frame
  // land in viewport pixels at scale 1.
  if (HasPicture())
    return picture_.size();
  return viewport()->size();
}

// A new layer goes last in layers_, so Restack puts it on top. The scene owns it; the returned
// pointer stays valid until RemoveLayer or RemoveAllLayers.
TLayer* TLayeredView::AddLayer(const QImage& image, const QRectF& rect, int alpha, int kind) {
  auto layer = std::make_unique<TLayer>(image, rect, alpha, kind);
  scene_.addItem(layer.get());
  layers_.push_back(layer.release());
  Restack();
  return layers_.back();
}

// A pointer not in layers_ is ignored. The selection and drag references are cleared before the
// item leaves the scene, and the unique_ptr deletes it when the function returns.
void TLayeredView::RemoveLayer(TLayer* layer) {
  const auto found = std::find(layers_.begin(), layers_.end(), layer);
  if (found == layers_.end())
    return;
  layers_.erase(found);
  if (selected_ == layer)
    Select(nullptr);
  if (dragged_ == layer)
    dragged_ = nullptr;
  scene_.removeItem(layer);
  std::unique_ptr<TLayer> removed(layer);
  Restack();
}

void TLayeredView::RemoveAllLayers() {
  while (!layers_.empty())
    RemoveLayer(layers_.back());
}

void TLayeredView::MoveLayerDown(TLayer* layer) {
  const auto found = std::find(layers_.begin(), layers_.end(), layer);
  // The first layer is already at the bottom, and the last cannot move up.
  if (found == layers_.end() || found == layers_.begin())
    return;
  std::iter_swap(found, found - 1);
  Restack();
}

void TLayeredView::MoveLayerUp(TLayer* layer) {
  const auto found = std::find(layers_.begin(), layers_.end(), layer);
  if (found == layers_.end() || found + 1 == layers_.end())
    return;
  std::iter_swap(found, found + 1);
  Restack();
}

// Only the viewport repaints, since the selection frame is drawn in drawForeground; null clears
// the frame.
void TLayeredView::Select(TLayer* layer) {
  selected_ = layer;
  viewport()->update();
}

QPointF TLayeredView::ToPicture(const QPointF& viewPoint) const {
  // The inverse of the viewport transform maps view pixels to scene coordinates, which are frame
  // pixels.
  return viewportTransform().inverted().map(viewPoint);
}

QPointF TLayeredView::CentrePoint() const {
  return ToPicture(QRectF(viewport()->rect()).center());
}

QRect TLayeredView::PictureArea() const {
  // The scene rectangle maps to a polygon in viewport pixels; its bounding rectangle is returned.
  return mapFromScene(QRectF(QPointF(0, 0), PictureSize())).boundingRect();
}

void TLayeredView::drawBackground(QPainter* painter, const QRectF&) {
  painter->save();
  // With the transform reset, the checker tiles stay the same size in viewport pixels at any zoom.
  painter->resetTransform();
  painter->drawTiledPixmap(viewport()->rect(), checker_);
  painter->restore();
}

void TLayeredView::drawForeground(QPainter* painter, const QRectF&) {
  if (selected_ == nullptr)
    return;
  // The selected layer's rectangle is drawn in viewport pixels, reaching one pixel further out at
  // the top and left.
  const QRect frame = mapFromScene(selected_->Rect()).boundingRect().adjusted(-1, -1, 0, 0);
  painter->save();
  painter->resetTransform();
  painter->setRenderHint(QPainter::Antialiasing, false);
  // Black and white dashes show on any picture; a hidden layer's frame is grey.
  const QColor dark = selected_->isVisible() ? QColor(Qt::black) : QColor(Qt::gray);
  painter->setBrush(Qt::NoBrush);
  painter->setPen(QPen(Qt::white, 1));
  painter->drawRect(frame);
  painter->setPen(QPen(dark, 1, Qt::DashLine));
  painter->drawRect(frame);
  // A 7 x 7 handle centred on the frame's centre.
  const QRect handle(frame.center() - QPoint(3, 3), QSize(7, 7));
  painter->setPen(QPen(dark, 1));
  painter->setBrush(Qt::white);
  painter->drawRect(handle);
  painter->restore();
}

void TLayeredView::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  Fit();
}

void TLayeredView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return QGraphicsView::mousePressEvent(event);
  // A click on empty space selects nothing and drags nothing, but layerClicked is still emitted,
  // with null.
  TLayer* layer = LayerAt(event->position());
  Select(layer);
  dragged_ = layer;
  if (layer != nullptr)
    dragOffset_ = ToPicture(event->position()) - layer->pos();
  emit layerClicked(layer);
  event->accept();
}

void TLayeredView::mouseMoveEvent(QMouseEvent* event) {
  // Moves only while the left button is held; pointerMoved fires on every move, since mouse
  // tracking is on.
  if (dragged_ != nullptr && (event->buttons() & Qt::LeftButton) != 0) {
    dragged_->MoveTo(ToPicture(event->position()) - dragOffset_);
    viewport()->update();
    emit layerDragged(dragged_);
  }
  emit pointerMoved();
  event->accept();
}

void TLayeredView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    dragged_ = nullptr;
  event->accept();
}

void TLayeredView::Fit() {
  // Scene rectangle is the picture; the scale is the smaller ratio. A 1920 x 1080 picture in a 960
  // x 720 viewport gets min(0.5, 0.667) = 0.5, and AlignCenter centres it.
  const QSizeF size = PictureSize();
  scene_.setSceneRect(QRectF(QPointF(0, 0), size));
  double scale = 1;
  const QSize area = viewport()->size();
  if (HasPicture() && !size.isEmpty() && !area.isEmpty())
    scale = std::min(area.width() / size.width(), area.height() / size.height());
  setTransform(QTransform::fromScale(scale, scale));
  viewport()->update();
}

void TLayeredView::Restack() {
  // Drawing order follows layers_: index 0 is at z 0, just above the picture item at z -1.
  for (std::size_t index = 0; index < layers_.size(); ++index)
    layers_[index]->setZValue(double(index));
}

TLayer* TLayeredView::LayerAt(const QPointF& viewPoint) const {
  const QPointF point = ToPicture(viewPoint);
  // Searches from the top of the stack so the frontmost layer wins. Hidden layers are skipped, and
  // transparent parts of a layer's rectangle still count as hits.
  for (auto layer = layers_.rbegin(); layer != layers_.rend(); ++layer) {
    if ((*layer)->isVisible() && (*layer)->Rect().contains(point))
      return *layer;
  }
  return nullptr;
}

}  // namespace qiro
