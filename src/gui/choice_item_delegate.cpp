/*
 * Paints each list row itself instead of leaving it to the style. The row is first cleared to
 * white, then a selected row gets an inset fill with a frame around it, and then the display text
 * is drawn on one line and cut with an ellipsis. sizeHint keeps the style's width and only sets
 * the height, from the font and the selection inset.
 */
#include "gui/choice_item_delegate.h"

#include <QPainter>
#include <algorithm>

namespace qiro {
namespace {

const QColor kSelectedFill(0xB9, 0xCC, 0xEC);
const QColor kSelectedFrame(0x7A, 0xA0, 0xDA);
constexpr int kTextInset = 3;
constexpr int kSelectionInset = 2;

}  // namespace

void TChoiceItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  // The save/restore pair keeps the pen and font set here from leaking into whatever the view
  // paints after this row.
  painter->save();
  const QRect row = option.rect;
  painter->fillRect(row, Qt::white);
  const bool selected = option.state & QStyle::State_Selected;
  if (selected) {
    // The right and bottom insets are one pixel larger because drawRect with a one-pixel pen also
    // covers the pixel just past the right and bottom edges; this way the frame sits the same
    // distance in from all four sides.
    const QRect mark =
        row.adjusted(kSelectionInset, kSelectionInset, -kSelectionInset - 1, -kSelectionInset - 1);
    painter->fillRect(mark, kSelectedFill);
    painter->setPen(kSelectedFrame);
    painter->drawRect(mark);
  }
  const bool enabled = option.state & QStyle::State_Enabled;
  painter->setPen(enabled ? QColor(Qt::black)
                          : option.palette.color(QPalette::Disabled, QPalette::Text));
  painter->setFont(option.font);
  const QRect textArea = row.adjusted(kTextInset, 0, -kTextInset, 0);
  const QString text = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                     Qt::ElideRight, textArea.width());
  painter->drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  painter->restore();
}

QSize TChoiceItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
  // Example: a font 13 pixels high gives 13 + 2 * (2 + 3) = 23 pixels; a row is never lower than
  // 20.
  const int height = option.fontMetrics.height() + 2 * (kSelectionInset + 3);
  return QSize(QStyledItemDelegate::sizeHint(option, index).width(), std::max(20, height));
}

}  // namespace qiro
