/*
 * A combo box of colours in which each item carries its 32-bit value as data and a small painted
 * swatch as its icon. The list holds fixed colours in 0x00BBGGRR order, followed by system entries
 * marked with kSystemColorFlag. SetColor appends a "Custom" item for any value not in the list.
 * Swatches are painted through WatermarkColor with the widget's palette and are painted again when
 * an item is added or the palette changes.
 */
#include "gui/widgets/color_box.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>

#include "app/text_box.h"
#include "app/watermark.h"

namespace qiro {
namespace {

struct TNamedColor {
  std::uint32_t value;  // 0x00BBGGRR or a system colour
  const char* name;
};

// Marks a system entry by OR-ing the flag into its number.
constexpr std::uint32_t System(std::uint32_t number) {
  return kSystemColorFlag | number;
}

// Blue is stored in the high byte, so Red is 0x0000FF and Blue is 0xFF0000.
constexpr TNamedColor kColors[] = {
    {0x000000, "Black"},
    {0x000080, "Maroon"},
    {0x008000, "Green"},
    {0x008080, "Olive"},
    {0x800000, "Navy"},
    {0x800080, "Purple"},
    {0x808000, "Teal"},
    {0x808080, "Gray"},
    {0xC0C0C0, "Silver"},
    {0x0000FF, "Red"},
    {0x00FF00, "Lime"},
    {0x00FFFF, "Yellow"},
    {0xFF0000, "Blue"},
    {0xFF00FF, "Fuchsia"},
    {0xFFFF00, "Aqua"},
    {0xFFFFFF, "White"},
    {0xC0DCC0, "Money Green"},
    {0xF0CAA6, "Sky Blue"},
    {0xF0FBFF, "Cream"},
    {0xA4A0A0, "Medium Gray"},
    {System(0), "Scroll Bar"},
    {System(1), "Background"},
    {System(2), "Active Caption"},
    {System(3), "Inactive Caption"},
    {System(4), "Menu"},
    {System(5), "Window"},
    {System(6), "Window Frame"},
    {System(7), "Menu Text"},
    {System(8), "Window Text"},
    {System(9), "Caption Text"},
    {System(10), "Active Border"},
    {System(11), "Inactive Border"},
    {System(12), "Application Workspace"},
    {System(13), "Highlight"},
    {System(14), "Highlight Text"},
    {System(15), "Button Face"},
    {System(16), "Button Shadow"},
    {System(17), "Gray Text"},
    {System(18), "Button Text"},
    {System(19), "Inactive Caption Text"},
    {System(20), "Button Highlight"},
    {System(21), "3D Dark Shadow"},
    {System(22), "3D Light"},
    {System(23), "Info Text"},
    {System(24), "Info Background"},
};

}  // namespace

TColorBox::TColorBox(QWidget* parent) : QComboBox(parent) {
  setIconSize(QSize(16, 12));
  for (const TNamedColor& color : kColors)
    addItem(QString::fromLatin1(color.name), QVariant::fromValue(color.value));
  PaintSwatches();
}

std::uint32_t TColorBox::Color() const {
  // With no current item, the colour reads as 0.
  return currentIndex() < 0 ? 0 : currentData().value<std::uint32_t>();
}

void TColorBox::SetColor(std::uint32_t color) {
  // Matches the exact value. Each distinct unlisted value adds one "Custom" item that stays in the
  // list, while a value added before is found again by findData.
  int index = findData(QVariant::fromValue(color));
  if (index < 0) {
    addItem(QStringLiteral("Custom"), QVariant::fromValue(color));
    index = count() - 1;
    // Paints every swatch again, which covers the new item.
    PaintSwatches();
  }
  setCurrentIndex(index);
}

void TColorBox::changeEvent(QEvent* event) {
  QComboBox::changeEvent(event);
  // System colours follow the palette.
  if (event->type() == QEvent::PaletteChange)
    PaintSwatches();
}

void TColorBox::PaintSwatches() {
  for (int index = 0; index < count(); ++index) {
    // Each swatch is 16 x 12, filled with the colour and framed by a black one-pixel outline;
    // adjusted(0, 0, -1, -1) keeps the right and bottom edges inside the pixmap.
    QPixmap swatch(iconSize());
    swatch.fill(WatermarkColor(itemData(index).value<std::uint32_t>(), palette()));
    QPainter painter(&swatch);
    painter.setPen(Qt::black);
    painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    painter.end();
    setItemIcon(index, QIcon(swatch));
  }
}

}  // namespace qiro
