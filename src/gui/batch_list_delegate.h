#pragma once

#include <QStyledItemDelegate>

namespace qiro {

// Draws the batch list's rows: alternating scheme tints, the selection colours, single-line
// cells with an ellipsis, and a hand-drawn check box in the first cell, which a click toggles.
class TBatchListDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void SetScheme(int scheme) { scheme_ = scheme; }

  // Where the check box of a first cell lies.
  static QRect CheckBoxRect(const QRect& cell);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 private:
  int scheme_ = 0;
};

}  // namespace qiro
