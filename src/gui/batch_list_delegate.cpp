/*
 * Paints every batch-list cell itself instead of leaving it to the style. The fill depends on
 * selection, focus and row parity, selected rows get a frame line, column 0 gets a drawn check
 * box, and the elided single-line text takes a separate colour on failed rows. CheckBoxRect is
 * shared by painting and editorEvent, so the clickable area stays where the box is drawn. A click
 * on the box toggles the model's check state through setData.
 */
#include "gui/batch_list_delegate.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>

#include "gui/batch_list_model.h"
#include "gui/color_schemes.h"

namespace qiro {
namespace {

constexpr int kCheckSize = 13;
constexpr int kPadding = 4;

const QColor kFocusedFill(0xB9, 0xCC, 0xEC);
const QColor kUnfocusedFill(0xE5, 0xEC, 0xF8);
const QColor kFocusedFrame(0x7A, 0xA0, 0xDA);
const QColor kUnfocusedFrame(0x98, 0xB5, 0xE2);

void DrawCheckBox(QPainter& painter, const QRect& box, bool checked) {
  painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  painter.setBrush(Qt::white);
  // The 2-pixel pen is centred on the path, so shrinking the rectangle by one pixel keeps the
  // stroke inside the 13-pixel box.
  painter.drawRect(box.adjusted(1, 1, -1, -1));
  if (!checked)
    return;
  // Antialiasing is used only for the slanted tick and is switched off again afterwards, so the
  // rest of the cell is drawn without it.
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPointF tick[] = {box.topLeft() + QPointF(3.5, 6.5), box.topLeft() + QPointF(5.5, 9.5),
                          box.topLeft() + QPointF(10, 3.5)};
  painter.drawPolyline(tick, 3);
  painter.setRenderHint(QPainter::Antialiasing, false);
}

}  // namespace

QRect TBatchListDelegate::CheckBoxRect(const QRect& cell) {
  // Vertically centred: in a 21-pixel cell whose top is 100, the box spans y 104 to 116 and starts
  // 4 pixels in from the cell's left edge.
  return QRect(cell.left() + kPadding, cell.top() + (cell.height() - kCheckSize) / 2, kCheckSize,
               kCheckSize);
}

void TBatchListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  painter->save();
  const QRect cell = option.rect;
  const bool selected = option.state & QStyle::State_Selected;
  const bool focused = option.widget != nullptr && option.widget->hasFocus();
  // Selected rows use the fill that matches focus; otherwise even rows are white and odd rows take
  // the scheme's tint.
  const QColor fill = selected               ? (focused ? kFocusedFill : kUnfocusedFill)
                      : index.row() % 2 == 0 ? QColor(Qt::white)
                                             : ListTint(scheme_);
  painter->fillRect(cell, fill);
  if (selected) {
    painter->setPen(focused ? kFocusedFrame : kUnfocusedFrame);
    painter->drawLine(cell.topLeft(), cell.topRight());
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    // Top and bottom lines go on every cell, but side lines go only on the outer cells, so the row
    // reads as one framed band.
    const int columns = index.model()->columnCount(index.parent());
    if (index.column() == 0)
      painter->drawLine(cell.topLeft(), cell.bottomLeft());
    if (index.column() == columns - 1)
      painter->drawLine(cell.topRight(), cell.bottomRight());
  }

  QRect textArea = cell.adjusted(kPadding, 0, -kPadding, 0);
  if (index.column() == 0) {
    const QRect box = CheckBoxRect(cell);
    DrawCheckBox(*painter, box, index.data(Qt::CheckStateRole).toInt() == Qt::Checked);
    // QRect::right() is the last pixel inside the box, hence the extra 1 before the padding.
    textArea.setLeft(box.right() + kPadding + 1);
  }
  const QString text = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                     Qt::ElideRight, textArea.width());
  const bool failed = index.data(TBatchListModel::kFailedRole).toBool();
  painter->setPen(failed && !selected ? QColor(0xB0, 0x1E, 0x1E) : QColor(Qt::black));
  painter->setFont(option.font);
  const int alignment = index.data(Qt::TextAlignmentRole).toInt();
  painter->drawText(textArea, Qt::TextSingleLine | (alignment != 0 ? alignment : Qt::AlignVCenter),
                    text);
  painter->restore();
}

QSize TBatchListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  const QSize size = QStyledItemDelegate::sizeHint(option, index);
  return QSize(size.width(), std::max(size.height(), option.fontMetrics.height() + 6));
}

bool TBatchListDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (index.column() != 0 || event->type() != QEvent::MouseButtonRelease)
    return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  // The hit area is the box grown by 2 pixels on each side, a 17-pixel square, so clicks just past
  // the edge still toggle it.
  if (mouse->button() != Qt::LeftButton ||
      !CheckBoxRect(option.rect).adjusted(-2, -2, 2, 2).contains(mouse->position().toPoint()))
    return false;
  const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
  return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

}  // namespace qiro
