/*
 * Paints each row of the format list itself rather than through the style. Each row gets a flat
 * background or a selected fill and frame; a header also gets the expander glyph, its group's icon
 * and bold text, and all text is elided to the row's width. The pictures are made once in the
 * constructor, one icon per group in FormatGroups order, so paint only picks them by the header's
 * CodeRole.
 */
#include "gui/format_picker_delegate.h"

#include <QPainter>

#include "app/format_table.h"
#include "gui/format_list_model.h"
#include "gui/icons.h"

namespace qiro {
namespace {

const QColor kBackground(0xF6, 0xF7, 0xF8);
const QColor kSelectedFill(0xB9, 0xCC, 0xEC);
const QColor kSelectedFrame(0x7A, 0xA0, 0xDA);
const QColor kEntryText(0x00, 0x00, 0x80);

}  // namespace

TFormatPickerDelegate::TFormatPickerDelegate(QObject* parent)
    : QStyledItemDelegate(parent), glyphs_{ExpanderGlyph(false), ExpanderGlyph(true)} {
  for (int group = 0; group < int(FormatGroups().size()); ++group)
    groupIcons_.push_back(GroupIcon(group));
}

void TFormatPickerDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  painter->save();
  const QRect row = option.rect;
  const bool selected = option.state & QStyle::State_Selected;
  if (selected) {
    painter->fillRect(row, kSelectedFill);
    painter->setPen(kSelectedFrame);
    // Shrunk by one pixel so the frame's right and bottom edges stay inside the row.
    painter->drawRect(row.adjusted(0, 0, -1, -1));
  } else {
    painter->fillRect(row, kBackground);
  }
  QFont font = option.font;
  const bool header = index.data(TFormatListModel::IsGroupRole).toBool();
  // Entries start 25 pixels in; headers start at 45, past the glyph at 1 and the 20-pixel group
  // icon at 20.
  int textLeft = 25;
  if (header) {
    font.setBold(true);
    // Index 0 is the collapsed glyph, made by ExpanderGlyph(false).
    const QPixmap& glyph = glyphs_[index.data(TFormatListModel::CollapsedRole).toBool() ? 0 : 1];
    const QSize glyphSize = glyph.deviceIndependentSize().toSize();
    // The 12-pixel glyph is centred: in a 20-pixel row it sits 4 pixels down.
    painter->drawPixmap(row.left() + 1, row.top() + (row.height() - glyphSize.height()) / 2, glyph);
    const int group = index.data(TFormatListModel::CodeRole).toInt();
    // A code outside the icon list draws no icon.
    if (group >= 0 && group < int(groupIcons_.size()))
      painter->drawPixmap(row.left() + 20, row.top(), groupIcons_[std::size_t(group)]);
    textLeft = 45;
  }
  painter->setFont(font);
  painter->setPen(selected || header ? QColor(Qt::black) : kEntryText);
  const QRect textArea(row.left() + textLeft, row.top() + 2, row.width() - textLeft - 2,
                       row.height() - 2);
  const QString text = QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(),
                                                     Qt::ElideRight, textArea.width());
  painter->drawText(textArea, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  painter->restore();
}

QSize TFormatPickerDelegate::sizeHint(const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
  // Height fixed to kFormatRowHeight, matching the model's size hint.
  return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kFormatRowHeight);
}

}  // namespace qiro
