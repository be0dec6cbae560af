/*
 * Draws icons, glyphs and a splash picture with QPainter at run time. Every picture but the splash
 * goes through Drawn, which paints on a 24-unit grid scaled to the wanted size at twice the
 * resolution, so all drawing functions share one coordinate system. ToolIcon and ApplicationIcon
 * gather several sizes into one QIcon; GroupIcon and ExpanderGlyph return single pixmaps for the
 * format list. The splash is painted directly at the application's pixel ratio on a fixed logical
 * size.
 */
#include "gui/icons.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace qiro {
namespace {

constexpr QRgb kBlue = 0x2F6DB5;
constexpr QRgb kGreen = 0x2E9B48;
constexpr QRgb kRed = 0xC8383B;
constexpr QRgb kGrey = 0x5A6270;

// A picture of `size` logical pixels drawn at twice the resolution.
QPixmap Drawn(int size, const std::function<void(QPainter&)>& draw) {
  // Example: size 16 gives a 32 by 32 pixmap and a scale of 32/24, so the 24-unit drawing fills
  // it.
  QPixmap pixmap(size * 2, size * 2);
  pixmap.fill(Qt::transparent);
  {
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(2.0 * size / 24.0, 2.0 * size / 24.0);  // every picture is drawn on 24 x 24
    // The painter is scoped to end before the pixmap gets its pixel ratio and is returned.
    draw(painter);
  }
  // Ratio 2 makes the 32-pixel pixmap report 16 logical pixels.
  pixmap.setDevicePixelRatio(2.0);
  return pixmap;
}

QPen Pen(QRgb colour, double width) {
  // Round caps and joins give the strokes rounded ends and corners.
  return QPen(QColor(colour), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A page with its top-right corner cut from (14, 2) to (19, 7), the fold drawn as two lines.
void Document(QPainter& p) {
  QPainterPath page;
  page.moveTo(5, 2);
  page.lineTo(14, 2);
  page.lineTo(19, 7);
  page.lineTo(19, 22);
  page.lineTo(5, 22);
  page.closeSubpath();
  p.setPen(Pen(kGrey, 1.2));
  p.setBrush(QColor(0xFFFFFF));
  p.drawPath(page);
  p.drawLine(QPointF(14, 2), QPointF(14, 7));
  p.drawLine(QPointF(14, 7), QPointF(19, 7));
}

// Leaves a white pen set, so the caller's next lines draw the badge's sign in white; it must
// follow Document so the badge covers the page.
void Badge(QPainter& p, QRgb colour) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(colour));
  p.drawEllipse(QPointF(17, 17), 6.5, 6.5);
  p.setPen(Pen(0xFFFFFF, 2.2));
}

void DrawTool(QPainter& p, TToolIcon icon) {
  switch (icon) {
    case TToolIcon::Add:
      Document(p);
      Badge(p, kGreen);
      // A plus in the badge; Remove draws only the horizontal bar.
      p.drawLine(QPointF(13.5, 17), QPointF(20.5, 17));
      p.drawLine(QPointF(17, 13.5), QPointF(17, 20.5));
      break;
    case TToolIcon::Remove:
      Document(p);
      Badge(p, kRed);
      p.drawLine(QPointF(13.5, 17), QPointF(20.5, 17));
      break;
    case TToolIcon::Clear: {
      p.setPen(Pen(0x8A5A2B, 2.2));
      p.drawLine(QPointF(19, 2), QPointF(11, 13));
      QPainterPath brush;
      brush.moveTo(8, 11);
      brush.lineTo(15, 16);
      brush.lineTo(11, 22);
      brush.lineTo(2, 19);
      brush.closeSubpath();
      p.setPen(Pen(0x9A7B1C, 1.2));
      p.setBrush(QColor(0xF2C94C));
      p.drawPath(brush);
      p.drawLine(QPointF(5, 20), QPointF(9.5, 14));
      p.drawLine(QPointF(8.5, 21), QPointF(12, 15.5));
      break;
    }
    case TToolIcon::Edit: {
      Document(p);
      p.setPen(Pen(kGrey, 1.2));
      QPainterPath pencil;
      pencil.moveTo(20.5, 7.5);
      pencil.lineTo(23, 10);
      pencil.lineTo(13, 20);
      pencil.lineTo(10, 21);
      pencil.lineTo(11, 18);
      pencil.closeSubpath();
      p.setBrush(QColor(0xF0A030));
      p.drawPath(pencil);
      break;
    }
    case TToolIcon::Settings: {
      p.setPen(Pen(kGrey, 1.2));
      p.setBrush(QColor(0xB8C4D6));
      QPainterPath gear;
      // Eight teeth, one every 45 degrees, each a trapezoid reaching from radius 7 to 11 around
      // the centre.
      for (int tooth = 0; tooth < 8; ++tooth) {
        QTransform turn;
        turn.translate(12, 12);
        turn.rotate(tooth * 45.0);
        gear.addPolygon(turn.map(QPolygonF({{-2.2, -11}, {2.2, -11}, {2.6, -7}, {-2.6, -7}})));
      }
      gear.addEllipse(QPointF(12, 12), 8, 8);
      // simplified merges the teeth and the ring into one outline, so no inner seams are stroked.
      p.drawPath(gear.simplified());
      p.setBrush(QColor(0xFFFFFF));
      p.drawEllipse(QPointF(12, 12), 3.2, 3.2);
      break;
    }
    case TToolIcon::Start: {
      p.setPen(Qt::NoPen);
      // The gradient runs top to bottom across the circle's height.
      QLinearGradient fill(0, 2, 0, 22);
      fill.setColorAt(0, QColor(0x5CC46F));
      fill.setColorAt(1, QColor(kGreen));
      p.setBrush(fill);
      p.drawEllipse(QPointF(12, 12), 10.5, 10.5);
      p.setBrush(QColor(0xFFFFFF));
      p.drawPolygon(QPolygonF({{9.5, 6.8}, {17.5, 12}, {9.5, 17.2}}));
      break;
    }
    case TToolIcon::Exit: {
      p.setPen(Pen(kGrey, 1.4));
      p.setBrush(QColor(0xE9EDF3));
      p.drawRect(QRectF(3, 2.5, 11, 19));
      p.setPen(Pen(kRed, 2.4));
      p.drawLine(QPointF(9, 12), QPointF(21, 12));
      p.drawLine(QPointF(17, 8), QPointF(21, 12));
      p.drawLine(QPointF(17, 16), QPointF(21, 12));
      break;
    }
    case TToolIcon::Snapshot: {
      p.setPen(Pen(kGrey, 1.3));
      p.setBrush(QColor(0xD9DEE6));
      p.drawRoundedRect(QRectF(2, 7, 20, 14), 2.5, 2.5);
      p.drawRect(QRectF(8, 4, 8, 3));
      p.setBrush(QColor(kBlue));
      p.drawEllipse(QPointF(12, 14), 4.5, 4.5);
      break;
    }
  }
}

// The group index picks the picture: 0 to 4 each have their own, and any other index draws the
// note.
void DrawGroup(QPainter& p, int group) {
  p.setPen(Pen(kGrey, 1.4));
  switch (group) {
    case 0:  // a music player with its wheel
      p.setBrush(QColor(0xF4F6F9));
      p.drawRoundedRect(QRectF(6, 1.5, 12, 21), 2.5, 2.5);
      p.setBrush(QColor(0x9EC3EE));
      p.drawRect(QRectF(8, 4, 8, 6));
      p.setBrush(QColor(0xDCE2EA));
      p.drawEllipse(QPointF(12, 16.2), 3.6, 3.6);
      break;
    case 1:  // a telephone
      p.setBrush(QColor(0x3A3F47));
      p.drawRoundedRect(QRectF(6, 1.5, 12, 21), 2.5, 2.5);
      p.setBrush(QColor(0x7FB2EE));
      p.drawRect(QRectF(7.5, 4.5, 9, 13.5));
      break;
    case 2:  // a television
      p.setBrush(QColor(0x3A3F47));
      p.drawRoundedRect(QRectF(1.5, 3.5, 21, 14), 2, 2);
      p.setBrush(QColor(0x7FB2EE));
      p.drawRect(QRectF(3.5, 5.5, 17, 10));
      p.drawLine(QPointF(8, 21.5), QPointF(16, 21.5));
      p.drawLine(QPointF(12, 17.5), QPointF(12, 21.5));
      break;
    case 3:  // a film reel
      p.setBrush(QColor(0x6B8FC9));
      p.drawEllipse(QPointF(12, 12), 10, 10);
      p.setBrush(QColor(0xFFFFFF));
      // Five holes, one every 72 degrees, 5.5 units from the centre.
      for (int hole = 0; hole < 5; ++hole) {
        QTransform turn;
        turn.translate(12, 12);
        turn.rotate(hole * 72.0);
        p.drawEllipse(turn.map(QPointF(0, -5.5)), 2.3, 2.3);
      }
      p.drawEllipse(QPointF(12, 12), 1.3, 1.3);
      break;
    case 4:  // a film strip
      p.setBrush(QColor(0x3A3F47));
      p.drawRect(QRectF(2.5, 3.5, 19, 17));
      p.setBrush(QColor(0x8CC7F2));
      p.drawRect(QRectF(6.5, 6.5, 11, 11));
      // The sprocket holes are drawn without an outline.
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xFFFFFF));
      // y takes 5, 9.5, 14 and 18.5, so four holes on each side.
      for (double y = 5; y < 20; y += 4.5) {
        p.drawRect(QRectF(3.6, y, 1.8, 2));
        p.drawRect(QRectF(18.6, y, 1.8, 2));
      }
      break;
    default: {  // a note
      p.setPen(Pen(0x6A3FB5, 1.8));
      p.setBrush(QColor(0x8A5FD5));
      p.drawEllipse(QPointF(7, 18), 3.6, 2.8);
      p.drawEllipse(QPointF(17, 16), 3.6, 2.8);
      p.drawLine(QPointF(10.4, 18), QPointF(10.4, 4));
      p.drawLine(QPointF(20.4, 16), QPointF(20.4, 2.5));
      p.setPen(Pen(0x6A3FB5, 3));
      p.drawLine(QPointF(10.4, 4.5), QPointF(20.4, 3));
      break;
    }
  }
}

}  // namespace

QIcon ToolIcon(TToolIcon icon) {
  QIcon result;
  // Sizes 16, 24 and 32, each at double resolution; QIcon chooses among them by the requested
  // size.
  for (const int size : {16, 24, 32})
    result.addPixmap(Drawn(size, [icon](QPainter& p) { DrawTool(p, icon); }));
  return result;
}

QIcon ApplicationIcon() {
  QIcon result;
  for (const int size : {16, 32, 48, 64}) {
    result.addPixmap(Drawn(size, [](QPainter& p) {
      QLinearGradient fill(0, 0, 0, 24);
      fill.setColorAt(0, QColor(0x4F8FE0));
      fill.setColorAt(1, QColor(0x1F55A5));
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      p.drawRoundedRect(QRectF(1, 1, 22, 22), 5, 5);
      p.setBrush(QColor(0xFFFFFF));
      p.drawPolygon(QPolygonF({{8.5, 6.5}, {18, 12}, {8.5, 17.5}}));
    }));
  }
  return result;
}

QPixmap GroupIcon(int group) {
  // 20 logical pixels, the height of a format list row.
  return Drawn(20, [group](QPainter& p) { DrawGroup(p, group); });
}

QPixmap ExpanderGlyph(bool expanded) {
  // 12 logical pixels: a plus when collapsed, a minus when expanded.
  return Drawn(12, [expanded](QPainter& p) {
    p.setPen(Pen(0x6F7F99, 1.6));
    p.setBrush(QColor(0xFFFFFF));
    p.drawRoundedRect(QRectF(3, 3, 18, 18), 3, 3);
    p.setPen(Pen(0x26416B, 2.6));
    p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
    if (!expanded)
      p.drawLine(QPointF(12, 7.5), QPointF(12, 16.5));
  });
}

QPixmap BuiltInSplashPicture(const QString& versionText) {
  const QSize size(420, 240);
  // Without an application object the ratio falls back to 1.
  const qreal ratio = qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
  // The pixmap's device pixels scale with the ratio, while all drawing below uses the 420 by 240
  // logical size.
  QPixmap pixmap(size * ratio);
  pixmap.setDevicePixelRatio(ratio);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(0, 0, 0, size.height());
  fill.setColorAt(0, QColor(0x2B5FA8));
  fill.setColorAt(1, QColor(0x12305E));
  p.fillRect(QRect(QPoint(0, 0), size), fill);
  p.setPen(QPen(QColor(255, 255, 255, 40), 2));
  // Each line climbs 200 pixels to the right; starting at x = -200 makes the first one end at the
  // top-left corner, so the stripes reach the left edge.
  for (int x = -200; x < size.width(); x += 28)
    p.drawLine(x, size.height(), x + 200, 0);
  // The application icon fills a 72 by 72 square left of the title.
  p.drawPixmap(QRect(32, 62, 72, 72), ApplicationIcon().pixmap(72, 72));
  QFont title = p.font();
  title.setPointSize(20);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRect(120, 60, 290, 40), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Qiro Video Converter"));
  QFont small = p.font();
  small.setPointSize(10);
  small.setBold(false);
  p.setFont(small);
  p.setPen(QColor(0xD6E4F7));
  p.drawText(QRect(120, 100, 290, 24), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Version") + versionText.trimmed().prepend(' '));
  p.drawText(QRect(0, 200, size.width() - 16, 24), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("Loading..."));
  p.setPen(QColor(255, 255, 255, 90));
  p.setBrush(Qt::NoBrush);
  // The half-pixel offset centres the one-pixel frame on the outermost pixels.
  p.drawRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1));
  return pixmap;
}

}  // namespace qiro
