/*
 * Turns the watermark's stored fonts and 0x00BBGGRR colours into Qt fonts and colours, and draws
 * text items. FittedTextBox and TextLayerImage build the picture the editor shows.
 * TTextBoxPainter::Draw paints into a copy of the frame region kept in box_ and blends that copy
 * back into the frame. Every path that measures or draws text goes through WatermarkFont, which
 * throws when no Qt application object exists.
 */
#include "app/text_box.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "app/pixel_effects.h"

namespace qiro {
namespace {

// The palette roles of the system colour numbers the colour boxes offer.
QPalette::ColorRole SystemColorRole(int number) {
  // Any number not listed here gives the window background role.
  switch (number) {
    case 5:  // window background
      return QPalette::Base;
    case 7:   // menu text
    case 8:   // window text
    case 17:  // grey text
      return QPalette::Text;
    case 6:   // window frame
    case 21:  // dark 3-D shadow
      return QPalette::Shadow;
    case 9:   // caption text
    case 14:  // highlighted text
      return QPalette::HighlightedText;
    case 13:
      return QPalette::Highlight;
    case 15:
      return QPalette::Button;
    case 16:
      return QPalette::Dark;
    case 18:
      return QPalette::ButtonText;
    case 20:
      return QPalette::Light;
    case 22:
      return QPalette::Midlight;
    case 23:
      return QPalette::ToolTipText;
    case 24:
      return QPalette::ToolTipBase;
    default:
      return QPalette::Window;
  }
}

// The font's pixel size from its points at 96 dots per inch, rounded as the old systems did.
int PixelSize(int points) {
  // Adding 36, half of 72, rounds to nearest: 26 pt gives (2496 + 36) / 72 = 35 px, and a size of
  // 0 or less is taken as 1 pt, which gives 1 px.
  return std::max(1, (std::max(points, 1) * 96 + 36) / 72);
}

// Shared by measuring and drawing, so the fitted box and the drawn text agree; without a wrap
// flag, lines break only at newlines in the text.
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop;

}  // namespace

QFont WatermarkFont(const TWmFont& font) {
  if (QGuiApplication::instance() == nullptr)
    throw std::runtime_error("text cannot be drawn without the application object");
  QFont result;
  if (!font.Name.empty())
    result.setFamily(QString::fromStdString(font.Name));
  result.setPixelSize(PixelSize(font.Size));
  result.setBold((font.Style & fsBold) != 0);
  result.setItalic((font.Style & fsItalic) != 0);
  result.setUnderline((font.Style & fsUnderline) != 0);
  result.setStrikeOut((font.Style & fsStrikeOut) != 0);
  return result;
}

QColor WatermarkColor(std::uint32_t color, const QPalette& palette) {
  // The flag test needs all of the top byte set: 0xFF000005 names system colour 5, while
  // 0x01000005 is read as an ordinary colour.
  if ((color & kSystemColorFlag) == kSystemColorFlag)
    return palette.color(QPalette::Active, SystemColorRole(int(color & 0xFF)));
  // The low byte is red and the third byte is blue, so 0x00FF0000 gives QColor(0, 0, 255).
  return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

QSize FittedTextBox(const TWmRec& item) {
  const QFontMetrics metrics(WatermarkFont(item.Font));
  return metrics.boundingRect(QRect(), kTextFlags, QString::fromStdString(item.Text)).size();
}

QImage TextLayerImage(const TWmRec& item, const QPalette& palette) {
  return TextLayerImage(item, palette, FittedTextBox(item));
}

QImage TextLayerImage(const TWmRec& item, const QPalette& palette, QSize box) {
  // A box of zero or negative size still gets a 1×1 image, because a QImage of empty size is null
  // and cannot be painted on.
  const QSize size = box.expandedTo(QSize(1, 1));
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(item.HasBackColor != 0 ? WatermarkColor(item.BackColor, palette)
                                    : QColor(Qt::transparent));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(WatermarkFont(item.Font));
  painter.setPen(WatermarkColor(item.Font.Color, palette));
  painter.drawText(QRect(QPoint(0, 0), size), kTextFlags, QString::fromStdString(item.Text));
  return image;
}

void TTextBoxPainter::Draw(TBitmap24& frame, const TWmRec& item) {
  // The part of the box inside the frame.
  const int left = std::max(item.TextLeft, 0);
  const int top = std::max(item.TextTop, 0);
  // The sum is taken in 64 bits so a large corner plus a large width cannot overflow int; with a
  // 640-wide frame, TextLeft -20 and TextWidth 100 give left 0, right 80 and width 80.
  const int right =
      int(std::min<std::int64_t>(frame.Width(), std::int64_t(item.TextLeft) + item.TextWidth));
  const int bottom =
      int(std::min<std::int64_t>(frame.Height(), std::int64_t(item.TextTop) + item.TextHeight));
  if (right <= left || bottom <= top)
    return;
  const int width = right - left;
  const int height = bottom - top;
  // image_ wraps box_'s memory without copying it, so it is rebuilt whenever box_ changes size;
  // the row stride comes from box_ and each pixel is 3 bytes, as the copy below assumes.
  if (box_.Width() != width || box_.Height() != height || image_.isNull()) {
    box_.SetSize(width, height);
    image_ = QImage(box_.Bits(), width, height, box_.Stride(), QImage::Format_BGR888);
  }
  // The font is rebuilt only when any field of the item's font differs from the last one, since
  // building it is repeated work for every frame.
  if (!fontMade_ || !(fontKey_ == item.Font)) {
    font_ = WatermarkFont(item.Font);
    fontKey_ = item.Font;
    fontMade_ = true;
  }

  if (item.HasBackColor != 0) {
    image_.fill(WatermarkColor(item.BackColor, palette_));
  } else {
    // For a transparent box, the frame's own pixels under the box are copied in first, so the text
    // is painted over them and the blend returns them unchanged where no text falls.
    for (int row = 0; row < height; ++row)
      std::memcpy(box_.ScanLine(row), frame.ScanLine(top + row) + std::ptrdiff_t(left) * 3,
                  std::size_t(width) * 3);
  }
  {
    // The painter lives in its own block so that it ends, and its drawing is complete in box_,
    // before BlendBitmap reads those pixels.
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The text's corner is the box's, which may lie outside the frame.
    painter.translate(item.TextLeft - left, item.TextTop - top);
    painter.setFont(font_);
    painter.setPen(WatermarkColor(item.Font.Color, palette_));
    // The rectangle is the item's whole box in its own coordinates, so text is cut at the box's
    // edges; the part outside the frame falls outside image_ and is dropped.
    painter.drawText(QRect(0, 0, item.TextWidth, item.TextHeight), kTextFlags,
                     QString::fromStdString(item.Text));
  }
  // box_ goes back at (left, top), the same offset its pixels were copied from.
  BlendBitmap(frame, box_, left, top, item.TextOpacity);
}

}  // namespace qiro
