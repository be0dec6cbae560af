#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <cstdint>

#include "app/watermark.h"
#include "media/bitmap24.h"

namespace qiro {

// The font of a watermark: its size in points taken at 96 dots per inch, so a text box has the
// same pixels on every screen and without one.
QFont WatermarkFont(const TWmFont& font);

// A colour of a watermark, system colours taken from `palette`.
QColor WatermarkColor(std::uint32_t color, const QPalette& palette);

// The box that just holds the item's text in its font (width and height in pixels).
QSize FittedTextBox(const TWmRec& item);

// The picture the editor shows for a text item: a box of `box` pixels (the box that just holds
// the text when not given), filled with BackColor when the item has a background and
// transparent otherwise, with the text drawn from its top-left corner and cut at its edges, as
// the frames get it.
QImage TextLayerImage(const TWmRec& item, const QPalette& palette);
QImage TextLayerImage(const TWmRec& item, const QPalette& palette, QSize box);

// Draws text boxes into frames. Keeps the box pixels and the painting set-up between frames,
// so a box of the same size costs no allocation. Needs the application object of the graphics
// kit; one frame at a time.
class TTextBoxPainter {
 public:
  explicit TTextBoxPainter(QPalette palette) : palette_(std::move(palette)) {}

  // The item's box at (TextLeft, TextTop): an opaque BackColor box or the frame's own pixels
  // under the text, blended in at TextOpacity. Only the part inside the frame is made and
  // drawn; where the text does not touch a transparent box the frame stays bit for bit.
  void Draw(TBitmap24& frame, const TWmRec& item);

 private:
  QPalette palette_;
  TBitmap24 box_;
  QImage image_;  // over box_'s pixels
  TWmFont fontKey_;
  QFont font_;
  bool fontMade_ = false;
};

}  // namespace qiro
