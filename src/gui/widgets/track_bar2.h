#pragma once

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QWidget>

class QPainter;

namespace qiro {

enum class TTrackOrientation { toHorizontal, toVertical };
enum class TTrackStyle { trUserDrawn, trFlat, trRaised, trLowered };
enum class TTickStyle { tiUserDrawn, tiLine, tiSquare, tiRaisedSquare, tiLoweredSquare };
enum class TTickOrientation { toTopLeft, toBottomRight, toBoth };
enum class TThumbStyle {
  tsUserDrawn,
  tsRectangle,
  tsRaisedRectangle,
  tsLoweredRectangle,
  tsSmallPointer,
  tsMediumPointer,
  tsLargePointer
};

// The values of a track bar with an optional second thumb, apart from any drawing. Each
// position setter answers whether the change event is due; the range setters adjust the
// positions quietly.
class TTrackBar2Range {
 public:
  int Min() const { return min_; }
  int Max() const { return max_; }
  int PositionL() const { return positionL_; }
  int PositionU() const { return positionU_; }
  bool SecondThumb() const { return secondThumb_; }

  bool SetPositionL(int value);
  bool SetPositionU(int value);
  void SetMin(int value);
  void SetMax(int value);
  void SetSecondThumb(bool value);

 private:
  // Brings the lower thumb back below the upper one after the range or the thumb count moved.
  void KeepThumbsApart();

  int min_ = 0;
  int max_ = 20;
  int positionL_ = 0;
  int positionU_ = 10;
  bool secondThumb_ = false;
};

// A track bar selecting one value, or a range [PositionL, PositionU] with the second thumb.
// It takes the orientation of its longer side.
class TTrackBar2 : public QWidget {
  Q_OBJECT

 public:
  explicit TTrackBar2(QWidget* parent = nullptr);

  const TTrackBar2Range& Range() const { return range_; }
  int Min() const { return range_.Min(); }
  int Max() const { return range_.Max(); }
  int PositionL() const { return range_.PositionL(); }
  int PositionU() const { return range_.PositionU(); }
  bool SecondThumb() const { return range_.SecondThumb(); }
  void SetMin(int value);
  void SetMax(int value);
  void SetPositionL(int value);
  void SetPositionU(int value);
  void SetSecondThumb(bool value);

  int SmallChange() const { return smallChange_; }
  int LargeChange() const { return largeChange_; }
  void SetSmallChange(int value) { smallChange_ = value; }
  void SetLargeChange(int value) { largeChange_ = value; }

  TTrackOrientation Orientation() const { return orientation_; }
  // Turning the bar swaps its width and height so the longer side keeps running along it.
  void SetOrientation(TTrackOrientation value);

  int TrackSize() const { return trackSize_; }
  TTrackStyle TrackStyle() const { return trackStyle_; }
  QColor TrackColor() const { return trackColor_; }
  void SetTrackSize(int value);
  void SetTrackStyle(TTrackStyle value);
  void SetTrackColor(const QColor& value);

  int TickSize() const { return tickSize_; }
  TTickStyle TickStyle() const { return tickStyle_; }
  QColor TickColor() const { return tickColor_; }
  TTickOrientation TickOrientation() const { return tickOrientation_; }
  int TickInterval() const { return tickInterval_; }
  void SetTickSize(int value);
  void SetTickStyle(TTickStyle value);
  void SetTickColor(const QColor& value);
  void SetTickOrientation(TTickOrientation value);
  void SetTickInterval(int value);

  int ThumbSize() const { return thumbSize_; }
  TThumbStyle ThumbStyle() const { return thumbStyle_; }
  QColor ThumbColor() const { return thumbColor_; }
  bool DitherThumb() const { return ditherThumb_; }
  void SetThumbSize(int value);
  void SetThumbStyle(TThumbStyle value);
  void SetThumbColor(const QColor& value);
  void SetDitherThumb(bool value);

  bool TrackingL() const { return trackingL_; }
  bool TrackingU() const { return trackingU_; }

  // Geometry along the bar, in widget coordinates.
  int ValueAt(const QPoint& point) const;
  QRect ThumbRect(int position) const;
  QRect TrackRect() const;

 signals:
  void changed();
  void drawTrack(QPainter* painter);
  void drawThumb(QPainter* painter, int x, int y);
  void drawTick(QPainter* painter, int x, int y, int value);
  void painted(QPainter* painter);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool Horizontal() const { return orientation_ == TTrackOrientation::toHorizontal; }
  bool PointerThumb() const;
  int LongSide() const;
  int TrackLength() const;
  int ThumbOffset() const;
  int ThumbAlong() const;  // the thumb's extent along the bar
  int AlongOf(const QPoint& point) const;
  void MatchLongerSide();
  void HandleThumbPress(bool upper, const QPoint& point, bool shift);

  void PaintTrack(QPainter& painter);
  void PaintTicks(QPainter& painter);
  void PaintThumb(QPainter& painter, int position);
  void PaintMidwayMarker(QPainter& painter);
  QPixmap ThumbPixmap() const;

  TTrackBar2Range range_;
  int smallChange_ = 1;
  int largeChange_ = 2;
  TTrackOrientation orientation_ = TTrackOrientation::toVertical;
  int trackSize_ = 10;
  TTrackStyle trackStyle_ = TTrackStyle::trLowered;
  QColor trackColor_ = Qt::white;
  int tickSize_ = 6;
  TTickStyle tickStyle_ = TTickStyle::tiRaisedSquare;
  QColor tickColor_;
  TTickOrientation tickOrientation_ = TTickOrientation::toBoth;
  int tickInterval_ = 1;
  int thumbSize_ = 20;
  TThumbStyle thumbStyle_ = TThumbStyle::tsRaisedRectangle;
  QColor thumbColor_;
  bool ditherThumb_ = true;
  bool trackingL_ = false;
  bool trackingU_ = false;
};

}  // namespace qiro
