#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>
#include <vector>

namespace qiro {

// Draws the format list's 20-pixel rows: headers in bold with the expander glyph and the group's
// icon, entries indented in dark blue, the selected row filled and framed.
class TFormatPickerDelegate : public QStyledItemDelegate {
 public:
  explicit TFormatPickerDelegate(QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  QPixmap glyphs_[2];  // collapsed, expanded
  std::vector<QPixmap> groupIcons_;
};

}  // namespace qiro
