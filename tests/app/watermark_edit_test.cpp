// The watermark editor's rules that need no window, and the pictures it shows of the items.
#include <QImage>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "app/item_picture.h"
#include "app/pixel_effects.h"
#include "app/text_box.h"
#include "app/watermark_edit.h"
#include "temp_dir.h"

namespace qiro {
namespace {

// TBitmap24 holds a lock: it is filled in place.
void Fill(TBitmap24& bitmap, int width, int height, std::uint8_t b, std::uint8_t g,
          std::uint8_t r) {
  // Each row is reached through ScanLine, so any padding at the row's end is never written.
  bitmap.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = bitmap.ScanLine(y) + x * 3;
      // Pixels are three bytes in blue, green, red order.
      p[0] = b, p[1] = g, p[2] = r;
    }
  }
}

void Copy(const TBitmap24& from, TBitmap24& to) {
  to.SetSize(from.Width(), from.Height());
  // The copy takes Stride × Height bytes, padding included, and relies on SetSize giving both
  // bitmaps the same stride.
  std::memcpy(to.Bits(), from.Bits(), std::size_t(from.Stride()) * from.Height());
}

bool SamePixels(const TBitmap24& a, const TBitmap24& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height())
    return false;
  for (int y = 0; y < a.Height(); ++y) {
    // Only Width × 3 bytes per row are compared, so padding bytes do not count.
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), std::size_t(a.Width()) * 3) != 0)
      return false;
  }
  return true;
}

std::string Repeat(const std::string& text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i)
    result += text;
  return result;
}

// The caption is "Water Mark  " and the path. A 55-character path stays whole. Longer paths in
// these cases keep their first 50 characters, then "...", the extension without its dot, and two
// spaces.
TEST(WaterMarkEdit, CaptionsCutLongPathsToTheirStartAndExtension) {
  // 31 one-byte characters and 19 of these make the 50 characters kept, though they fill 69 bytes.
  const std::string e = "\xC3\xA9";  // one character, two bytes
  struct TCase {
    std::string path, caption;
  };
  for (const TCase& c : std::vector<TCase>{
           {"/v/clip.mp4", "Water Mark  /v/clip.mp4"},
           {"/" + Repeat("b", 50) + ".mp4", "Water Mark  /" + Repeat("b", 50) + ".mp4"},
           {Repeat("a", 50) + "cdef.mkv", "Water Mark  " + Repeat("a", 50) + "...mkv  "},
           // Characters, not bytes.
           {Repeat("x", 30) + "/" + Repeat(e, 30) + ".avi",
            "Water Mark  " + Repeat("x", 30) + "/" + Repeat(e, 19) + "...avi  "},
       })
    EXPECT_EQ(WaterMarkCaption(c.path), c.caption) << c.path;
}

TEST(WaterMarkEdit, PlacementRules) {
  // Halves to even, as the stored positions are rounded.
  for (const auto& [value, rounded] : std::vector<std::pair<double, int>>{
           {100.5, 100}, {101.5, 102}, {-0.5, 0}, {-1.5, -2}, {7.49, 7}, {7.51, 8}})
    EXPECT_EQ(RoundToPixel(value), rounded) << value;

  // The box is centred on the point: 160 − 41/2 = 139.5 and 120 − 30/2 = 105, and the half pixel
  // is kept.
  EXPECT_EQ(CenteredRect({160, 120}, {41, 30}), QRectF(139.5, 105, 41, 30));

  struct TEdge {
    double edge;
    bool moves;
  };
  for (const TEdge& c : std::vector<TEdge>{
           {0, true}, {-0.4, true}, {-0.6, false}, {-20, false}, {320, true}, {320.6, false}})
    EXPECT_EQ(SliderMovesEdge(c.edge, 0, 320), c.moves) << c.edge;

  // Deleting selects the row above, or the new first row.
  EXPECT_EQ(RowAfterDelete(2, 3), 1);
  EXPECT_EQ(RowAfterDelete(0, 2), 0);
  EXPECT_EQ(RowAfterDelete(3, 3), 2);
  EXPECT_EQ(RowAfterDelete(0, 0), -1);
}

TEST(WaterMarkEdit, StoredItemsTakeTheLayersPlaceAndTheRowsProperties) {
  TWmRec text;
  text.Kind = wkText;
  text.Font = {"DejaVu Sans", 30, fsBold | fsItalic, 0x0000FF};
  text.BackColor = 0x00FF00;
  text.HasBackColor = 1;
  text.StartSec = 4;
  text.EndSec = 9;
  // The layer's rectangle is rounded with halves to even: 10.5 gives 10, -3.5 gives -4, 60.5 gives
  // 60 and, below, 105.5 gives 106.
  const TWmRec storedText = StoredItem(text, "Hello", QRectF(10.5, -3.5, 60.5, 20), 77);
  EXPECT_EQ(storedText.Kind, wkText);
  EXPECT_EQ(storedText.Text, "Hello");
  EXPECT_EQ(storedText.Font, text.Font);
  EXPECT_EQ(storedText.TextLeft, 10);
  EXPECT_EQ(storedText.TextTop, -4);
  EXPECT_EQ(storedText.TextWidth, 60);
  EXPECT_EQ(storedText.TextHeight, 20);
  EXPECT_EQ(storedText.TextOpacity, 77);
  EXPECT_EQ(storedText.BackColor, 0x00FF00u);
  EXPECT_EQ(storedText.HasBackColor, 1);
  EXPECT_EQ(storedText.StartSec, 4);
  EXPECT_EQ(storedText.EndSec, 9);
  // A text item gets nothing in the picture fields.
  EXPECT_TRUE(storedText.ImageFile.empty());

  TWmRec picture;
  picture.Kind = wkImage;
  picture.ImageFile = "/p/logo.png";
  picture.StartSec = 0;
  picture.EndSec = 2;
  const TWmRec storedPicture = StoredItem(picture, "/p/logo.png", QRectF(140, 105.5, 40, 30), 255);
  EXPECT_EQ(storedPicture.Kind, wkImage);
  EXPECT_EQ(storedPicture.ImageFile, "/p/logo.png");
  EXPECT_EQ(storedPicture.ImageLeft, 140);
  EXPECT_EQ(storedPicture.ImageTop, 106);
  EXPECT_EQ(storedPicture.ImageWidth, 40);
  EXPECT_EQ(storedPicture.ImageHeight, 30);
  EXPECT_EQ(storedPicture.ImageOpacity, 255);
  EXPECT_EQ(storedPicture.EndSec, 2);
  // A picture item gets no text; its file name comes from the string passed in.
  EXPECT_TRUE(storedPicture.Text.empty());
}

// The editor's picture of a boxed text is what the conversion blends into the frames.
TEST(WaterMarkEdit, TextLayerIsTheBoxTheFramesGet) {
  TWmRec item;
  item.Text = "Qiro 42";
  item.Font = {"", 20, fsBold, 0xFF0000};
  item.BackColor = 0x008000;
  item.HasBackColor = 1;
  // The layer must be exactly the fitted box, so the editor's picture and the frame's box are the
  // same size.
  const QImage layer = TextLayerImage(item, QPalette());
  ASSERT_EQ(layer.size(), FittedTextBox(item));
  item.TextLeft = 5;
  item.TextTop = 3;
  // The box is the layer's size at (5, 3) in a black frame 10 wider and 6 taller, so it lies
  // wholly inside.
  item.TextWidth = layer.width();
  item.TextHeight = layer.height();
  item.TextOpacity = 255;
  TBitmap24 frame;
  Fill(frame, layer.width() + 10, layer.height() + 6, 0, 0, 0);
  TTextBoxPainter(QPalette()).Draw(frame, item);
  int blue = 0;
  for (int y = 0; y < layer.height(); ++y) {
    for (int x = 0; x < layer.width(); ++x) {
      const QRgb shown = layer.pixel(x, y);
      // With a background, every pixel of the layer is opaque.
      ASSERT_EQ(qAlpha(shown), 255);
      const std::uint8_t* drawn = frame.ScanLine(3 + y) + (5 + x) * 3;
      // Opacity 255 over black: each byte times 255 / 256.
      ASSERT_EQ(drawn[0], (qBlue(shown) * 255) >> 8) << x << "," << y;
      ASSERT_EQ(drawn[1], (qGreen(shown) * 255) >> 8) << x << "," << y;
      ASSERT_EQ(drawn[2], (qRed(shown) * 255) >> 8) << x << "," << y;
      // Colour values keep red in the low byte: font colour 0xFF0000 shows as blue here, and
      // background 0x008000 as qRgb(0, 0x80, 0) below.
      blue += qBlue(shown) > 200 && qGreen(shown) < 60 ? 1 : 0;
    }
  }
  EXPECT_GT(blue, 30);  // the glyphs, in the font's colour
  EXPECT_EQ(layer.pixel(0, 0), qRgb(0, 0x80, 0));

  // Without a background only the glyphs cover the picture.
  item.HasBackColor = 0;
  // Without a background the corner is fully transparent, while glyph pixels stay opaque pure
  // blue.
  const QImage clear = TextLayerImage(item, QPalette());
  EXPECT_EQ(qAlpha(clear.pixel(0, 0)), 0);
  int opaqueBlue = 0;
  for (int y = 0; y < clear.height(); ++y) {
    for (int x = 0; x < clear.width(); ++x) {
      const QRgb p = clear.pixel(x, y);
      opaqueBlue += qAlpha(p) == 255 && qBlue(p) == 255 && qRed(p) == 0 ? 1 : 0;
    }
  }
  EXPECT_GT(opaqueBlue, 30);
}

TEST(WaterMarkEdit, PicturesKeepTheirOwnAlphaOnlyWhereTheyHaveOne) {
  fixture::TTempDir folder;
  // The logo holds opaque, fully transparent and half-transparent pixels, saved once as PNG and
  // once as BMP.
  QImage logo(4, 2, QImage::Format_ARGB32);
  logo.fill(qRgba(200, 10, 20, 255));
  logo.setPixel(1, 0, qRgba(0, 0, 255, 0));
  logo.setPixel(2, 1, qRgba(30, 60, 90, 128));
  ASSERT_TRUE(logo.save(QString::fromStdString(folder.File("logo.png"))));
  ASSERT_TRUE(logo.save(QString::fromStdString(folder.File("logo.bmp"))));

  const QImage png = ItemPictureImage(*LoadItemPicture(folder.File("logo.png")));
  ASSERT_EQ(png.size(), QSize(4, 2));
  // The PNG keeps each pixel's own alpha: 255, 0 and 128.
  EXPECT_EQ(png.pixel(0, 0), qRgba(200, 10, 20, 255));
  EXPECT_EQ(qAlpha(png.pixel(1, 0)), 0);
  EXPECT_EQ(qAlpha(png.pixel(2, 1)), 128);
  // A BMP is its colours, whatever its depth.
  const QImage bmp = ItemPictureImage(*LoadItemPicture(folder.File("logo.bmp")));
  // Every pixel of the BMP reads back opaque.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(qAlpha(bmp.pixel(x, y)), 255) << x << "," << y;
  EXPECT_EQ(bmp.pixel(0, 0), qRgb(200, 10, 20));
}

TEST(WaterMarkEdit, PreviewRunsBothFiltersOnceAnyValueIsOffNeutral) {
  std::mt19937 random(3);
  TBitmap24 source(16, 8);
  // 48 bytes are 16 pixels of three bytes, filled from a fixed seed.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 48; ++x)
      source.ScanLine(y)[x] = std::uint8_t(random());
  TBitmap24 neutral;
  Copy(source, neutral);
  // The first three values go to the colour filter and the last to exposure, as the calls below
  // show; 255, 0, 255, 0 leave every pixel unchanged.
  ApplyPreviewEffects(neutral, 255, 0, 255, 0);
  EXPECT_TRUE(SamePixels(neutral, source));
  EXPECT_TRUE(EffectsNeutral(255, 0, 255, 0));
  EXPECT_FALSE(EffectsNeutral(255, 0, 255, 1));

  // Only the exposure is set, yet the colour filter runs too (it is no identity at 255).
  TBitmap24 preview;
  Copy(source, preview);
  ApplyPreviewEffects(preview, 255, 0, 255, 40);
  TBitmap24 expected;
  Copy(source, expected);
  // The preview runs the colour filter first and exposure second.
  ApplyColorAdjust(expected, 255, 0, 255);
  ApplyExposure(expected, 40);
  EXPECT_TRUE(SamePixels(preview, expected));
  TBitmap24 exposureOnly;
  Copy(source, exposureOnly);
  ApplyExposure(exposureOnly, 40);
  // The result differs from exposure alone, so the colour filter at 255, 0, 255 changes pixels.
  EXPECT_FALSE(SamePixels(preview, exposureOnly));
}

TEST(WaterMarkEdit, CropOutlineMarksTheKeptPart) {
  TBitmap24 frame;
  Fill(frame, 20, 12, 90, 90, 90);
  // Margins of 2 top, 3 left, 1 bottom and 4 right leave columns 3..15 and rows 2..10 of the 20×12
  // frame.
  DrawCropOutline(frame, /*top*/ 2, /*left*/ 3, /*bottom*/ 1, /*right*/ 4);
  const auto at = [&](int x, int y) {
    const std::uint8_t* p = frame.ScanLine(y) + x * 3;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  const std::vector<int> green = {0, 0x80, 0}, unchanged = {90, 90, 90};
  // Two pixels wide inside (3, 2) .. (16, 11), the corners of the kept part.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{
           {3, 2}, {4, 3}, {15, 2}, {14, 5}, {15, 10}, {3, 9}, {8, 10}, {8, 3}})
    EXPECT_EQ(at(x, y), green) << x << "," << y;
  // These points lie outside the kept part, or inside it past the two-pixel outline, such as (5,
  // 4).
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{
           {2, 2}, {3, 1}, {16, 5}, {8, 11}, {5, 4}, {13, 8}, {0, 0}, {19, 11}})
    EXPECT_EQ(at(x, y), unchanged) << x << "," << y;

  TBitmap24 untouched, grey;
  Fill(untouched, 20, 12, 90, 90, 90);
  Fill(grey, 20, 12, 90, 90, 90);
  // Zero margins crop nothing, and no outline is drawn.
  DrawCropOutline(untouched, 0, 0, 0, 0);
  EXPECT_TRUE(SamePixels(untouched, grey));
}

}  // namespace
}  // namespace qiro
