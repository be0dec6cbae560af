#pragma once

#include <QAbstractItemView>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace qiro {

// The rows of the watermark list: a light row, or a blue one with a darker frame when selected;
// the kind's icon (text or picture) at the left and the row's text after it on one line.
class TWaterMarkListDelegate : public QStyledItemDelegate {
 public:
  // The item kind of a row (0 text, 1 picture).
  static constexpr int kKindRole = Qt::UserRole + 1;
  static constexpr QRgb kRowColor = 0xF6F7F8;       // 0x00F8F7F6
  static constexpr QRgb kSelectedColor = 0xB9CCEC;  // 0x00ECCCB9
  static constexpr QRgb kFrameColor = 0x7AA0DA;     // 0x00DAA07A
  static constexpr int kTextLeft = 19;

  // Rows take the whole width of the list's viewport.
  TWaterMarkListDelegate(int rowHeight, QAbstractItemView* list);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // The icon of a kind: 0 text, 1 picture.
  static QPixmap KindIcon(int kind);

 private:
  int rowHeight_;
  QAbstractItemView* list_;
  QPixmap textIcon_;
  QPixmap pictureIcon_;
};

}  // namespace qiro
