#pragma once

#include <QStyledItemDelegate>

namespace qiro {

// Draws the items of the settings dialog's lists on one line, 3 pixels in from each side,
// vertically centred and cut with an ellipsis: the highlighted item filled and framed in the
// format list's selection colours with black text, the others on white.
class TChoiceItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  // Rows high enough for the selection mark to clear the text.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace qiro
