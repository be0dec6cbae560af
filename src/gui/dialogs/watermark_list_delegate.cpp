/*
 * Paints the watermark list's rows. The row is filled with its own colour, and a selected row also
 * gets an inset fill and frame. Next comes the icon chosen by kKindRole, with 1 meaning picture
 * and anything else text, followed by the elided text in black. Both icons are drawn once at
 * construction. sizeHint gives every row the fixed height and at least the viewport's width.
 */
#include "gui/dialogs/watermark_list_delegate.h"

#include <QPainter>
#include <algorithm>

namespace qiro {
namespace {

// Icons are 16 pixels square and drawn 1 pixel from the left, so kTextLeft of 19 leaves a 2 pixel
// gap before the text.
constexpr int kIconSize = 16;

QPixmap TextIcon() {
  QPixmap icon(kIconSize, kIconSize);
  icon.fill(Qt::transparent);
  QPainter painter(&icon);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x20, 0x40, 0x90), 2.2));
  painter.drawLine(QPointF(3, 3), QPointF(13, 3));
  painter.drawLine(QPointF(8, 3), QPointF(8, 14));
  return icon;
}

QPixmap PictureIcon() {
  QPixmap icon(kIconSize, kIconSize);
  icon.fill(Qt::transparent);
  QPainter painter(&icon);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
  painter.setBrush(QColor(0xD8, 0xEC, 0xFF));
  painter.drawRect(QRectF(1.5, 2.5, 13, 11));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x3C, 0x9A, 0x3C));
  painter.drawPolygon(QPolygonF({QPointF(2, 13), QPointF(6.5, 7), QPointF(10, 13)}));
  painter.setBrush(QColor(0x2E, 0x7D, 0x2E));
  painter.drawPolygon(QPolygonF({QPointF(7, 13), QPointF(10.5, 9), QPointF(14, 13)}));
  painter.setBrush(QColor(0xF0, 0xB0, 0x20));
  painter.drawEllipse(QPointF(11, 5.5), 1.6, 1.6);
  return icon;
}

}  // namespace

// Drawing both icons here means paint only reuses the stored pixmaps.
TWaterMarkListDelegate::TWaterMarkListDelegate(int rowHeight, QAbstractItemView* list)
    : QStyledItemDelegate(list),
      rowHeight_(rowHeight),
      list_(list),
      textIcon_(KindIcon(0)),
      pictureIcon_(KindIcon(1)) {}

// Any kind other than 1, including unknown ones, gets the text icon.
QPixmap TWaterMarkListDelegate::KindIcon(int kind) {
  return kind == 1 ? PictureIcon() : TextIcon();
}

void TWaterMarkListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  const QRect row = option.rect;
  painter->save();
  painter->fillRect(row, QColor(kRowColor));
  if ((option.state & QStyle::State_Selected) != 0) {
    const QRect inner = row.adjusted(2, 2, -2, -2);
    painter->fillRect(inner, QColor(kSelectedColor));
    painter->setPen(QColor(kFrameColor));
    // The frame rectangle is shrunk by one because a 1 pixel pen outline covers width plus one
    // pixels, so a 100 pixel wide inner rectangle gets a frame exactly 100 pixels wide.
    painter->drawRect(inner.adjusted(0, 0, -1, -1));
  }
  const QPixmap& icon = index.data(kKindRole).toInt() == 1 ? pictureIcon_ : textIcon_;
  // Centred vertically: in a 24 pixel row, the 16 pixel icon starts 4 pixels below the top.
  painter->drawPixmap(row.left() + 1, row.top() + (row.height() - icon.height()) / 2, icon);
  const QRect textRect = row.adjusted(kTextLeft, 0, -2, 0);
  const QString text = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                     Qt::ElideRight, textRect.width());
  // The rows have colours of their own, whatever the scheme.
  painter->setPen(Qt::black);
  painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  painter->restore();
}

QSize TWaterMarkListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
  // A row is never narrower than the viewport, and every row has the same height, which the list's
  // uniform item sizes rely on.
  return {
      std::max(list_->viewport()->width(), QStyledItemDelegate::sizeHint(option, index).width()),
      rowHeight_};
}

}  // namespace qiro
