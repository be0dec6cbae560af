/*
 * Tests TFrameEffects::Draw, which puts a record's brightness, contrast, saturation, exposure and
 * watermark items onto a 24-bit frame at a timestamp in microseconds. Helpers build solid or
 * fixed-seed noise bitmaps, write pictures through Qt or as BMP files byte by byte, and make
 * picture and text items that are shown from second 0 to second 1000. One TFrameEffects lives in
 * the fixture across all Draw calls of a test. So a picture rewritten with a later modification
 * time must be read again through the same object. Expected pixels follow the weight-over-256
 * blending, where a full-opacity 255 comes out as 254.
 */
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/frame_effects.h"
#include "app/item_picture.h"
#include "app/pixel_effects.h"
#include "app/text_box.h"
#include "temp_dir.h"

namespace qiro {
namespace {

// The fields follow the bitmap's byte order, blue first; operator<< lets gtest print a pixel that
// fails to match.
struct TPixel {
  int b, g, r;
  bool operator==(const TPixel&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TPixel& p) {
  return out << "(" << p.b << "," << p.g << "," << p.r << ")";
}

TPixel PixelAt(const TBitmap24& bitmap, int x, int y) {
  // Each pixel is three bytes starting at x × 3 of its row.
  const std::uint8_t* p = bitmap.ScanLine(y) + x * 3;
  return {p[0], p[1], p[2]};
}

using TBitmapPtr = std::unique_ptr<TBitmap24>;

TBitmapPtr Filled(int width, int height, TPixel pixel) {
  auto bitmap = std::make_unique<TBitmap24>(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = bitmap->ScanLine(y) + x * 3;
      p[0] = std::uint8_t(pixel.b);
      p[1] = std::uint8_t(pixel.g);
      p[2] = std::uint8_t(pixel.r);
    }
  }
  return bitmap;
}

// The seed is fixed, so two Noise calls of one size give the same bitmap; the tests draw into one
// and keep the other as the untouched original.
TBitmapPtr Noise(int width, int height) {
  std::mt19937 random(7);
  auto bitmap = std::make_unique<TBitmap24>(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width * 3; ++x)
      bitmap->ScanLine(y)[x] = std::uint8_t(random());
  }
  return bitmap;
}

// Both bitmaps must be the same size; only pixel bytes are compared, not row padding.
bool SamePixels(const TBitmap24& a, const TBitmap24& b) {
  for (int y = 0; y < a.Height(); ++y) {
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), std::size_t(a.Width()) * 3) != 0)
      return false;
  }
  return true;
}

// A BMP file written byte by byte, so its depth is the one asked for: 8 bits with a palette
// (index = pixel), or 32 bits with an alpha byte of 0 that a BMP does not honour, also when
// its version 5 header declares that byte an alpha channel.
void WriteBmp(const std::string& path, int width, int height, int bits,
              const std::vector<TPixel>& colours, bool alphaMask = false) {
  // Rows are padded to four bytes: at width 5, 8 bits gives 8 bytes and 32 bits gives 20.
  const int rowBytes = ((width * bits / 8) + 3) & ~3;
  // An 8-bit file carries a palette of 256 four-byte entries.
  const int paletteBytes = bits == 8 ? 256 * 4 : 0;
  // 124 bytes is the version 5 header, which holds the bit masks; otherwise the 40-byte header is
  // used.
  const int header = alphaMask ? 124 : 40;
  // The 14-byte file header comes first, so the pixel data starts after both headers and any
  // palette.
  const int offset = 14 + header + paletteBytes;
  std::vector<std::uint8_t> file(std::size_t(offset + rowBytes * height));
  const auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      file[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  // The file size goes at offset 2 and the data offset at 10. A positive height at 22 means
  // bottom-up rows, and 1 plane and the bit count follow.
  put(2, std::uint32_t(file.size()), 4);
  put(10, std::uint32_t(offset), 4);
  put(14, std::uint32_t(header), 4);
  put(18, std::uint32_t(width), 4);
  put(22, std::uint32_t(height), 4);
  put(26, 1, 2);
  put(28, std::uint32_t(bits), 2);
  // For 8 bits the colours-used field declares all 256 palette entries.
  put(46, bits == 8 ? 256 : 0, 4);
  if (alphaMask) {
    // The masks at 54 to 66 are red, green, blue and alpha, so the fourth byte of each pixel is
    // declared alpha.
    put(30, 3, 4);  // bit fields
    put(54, 0x00FF0000, 4);
    put(58, 0x0000FF00, 4);
    put(62, 0x000000FF, 4);
    put(66, 0xFF000000, 4);
    put(70, 0x73524742, 4);  // sRGB
  }
  // Palette entries are written blue, green, red; the fourth byte and unused entries stay zero.
  for (std::size_t i = 0; bits == 8 && i < colours.size(); ++i) {
    file[std::size_t(14 + header) + 4 * i] = std::uint8_t(colours[i].b);
    file[std::size_t(14 + header) + 4 * i + 1] = std::uint8_t(colours[i].g);
    file[std::size_t(14 + header) + 4 * i + 2] = std::uint8_t(colours[i].r);
  }
  for (int y = 0; y < height; ++y) {
    const std::size_t row = std::size_t(offset + rowBytes * (height - 1 - y));  // bottom-up
    for (int x = 0; x < width; ++x) {
      // Pixel (x, y) takes colour (y × width + x) mod the colour count, the same index the BMP
      // test expects.
      const std::size_t index = std::size_t(y * width + x) % colours.size();
      if (bits == 8) {
        file[row + std::size_t(x)] = std::uint8_t(index);
      } else {
        file[row + std::size_t(4 * x)] = std::uint8_t(colours[index].b);
        file[row + std::size_t(4 * x + 1)] = std::uint8_t(colours[index].g);
        // The fourth byte of each 32-bit pixel stays 0.
        file[row + std::size_t(4 * x + 2)] = std::uint8_t(colours[index].r);
      }
    }
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

void WritePicture(const std::string& path, int width, int height, QColor colour) {
  // RGB32 pictures are opaque, so only the item's opacity weighs them.
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  ASSERT_TRUE(image.save(QString::fromStdString(path)));
}

TWmRec PictureItem(const std::string& path, int left, int top, int opacity = 255) {
  TWmRec item;
  item.Kind = wkImage;
  item.ImageFile = path;
  item.ImageLeft = left;
  item.ImageTop = top;
  item.ImageOpacity = opacity;
  // StartSec is left as TWmRec sets it, and the test pictures show at pts 0.
  item.EndSec = 1000;
  return item;
}

TWmRec TextItem(const std::string& text, int left, int top, int width, int height) {
  TWmRec item;
  item.Kind = wkText;
  item.Text = text;
  item.Font.Size = 20;
  item.Font.Style = fsBold;
  // White text, so glyph pixels stand out on black frames.
  item.Font.Color = 0x00FFFFFF;
  item.TextLeft = left;
  item.TextTop = top;
  item.TextWidth = width;
  item.TextHeight = height;
  item.EndSec = 1000;
  return item;
}

constexpr std::int64_t kSecond = 1000000;

class Watermarks : public ::testing::Test {
 protected:
  void Draw(const TlvFilesRecord& record, TBitmap24& frame, std::int64_t pts = 0) {
    // pts defaults to 0, the start of the file.
    effects_.Draw(record, frame, pts);
  }
  fixture::TTempDir folder_;
  TFrameEffects effects_;
};

TEST_F(Watermarks, HookOnlyForEditedFiles) {
  TlvFilesRecord record;
  EXPECT_FALSE(NeedsFrameHook(record));
  // Each lambda moves one value away from the default record's, by as little as one step, and that
  // alone makes the hook needed.
  for (auto edit : std::vector<void (*)(TlvFilesRecord&)>{
           [](TlvFilesRecord& r) { r.Brightness = 254; }, [](TlvFilesRecord& r) { r.Contrast = 1; },
           [](TlvFilesRecord& r) { r.Saturation = 256; },
           [](TlvFilesRecord& r) { r.Exposure = -1; },
           [](TlvFilesRecord& r) { r.WaterMarks.push_back(TextItem("a", 0, 0, 1, 1)); },
           [](TlvFilesRecord& r) { r.WaterMarks.push_back(PictureItem("a.bmp", 0, 0)); }}) {
    TlvFilesRecord edited;
    edit(edited);
    EXPECT_TRUE(NeedsFrameHook(edited));
  }
  // An item that is neither text nor picture does not make the hook needed.
  record.WaterMarks.push_back(TWmRec{});  // neither a text nor a picture
  EXPECT_FALSE(NeedsFrameHook(record));
}

TEST_F(Watermarks, OnlyExposureLeavesTheColourFilterOut) {
  TlvFilesRecord record;
  record.Exposure = 128;
  // 64, 2 and 255 are the blue, green and red bytes.
  const TBitmapPtr frame = Filled(4, 4, {64, 2, 255});
  Draw(record, *frame);
  const auto table = ExposureTable(128);
  // The colour filter at brightness 255 would have turned 2 into 1 and 255 into 254 first.
  EXPECT_EQ(PixelAt(*frame, 1, 1), (TPixel{table[64], table[2], 255}));
  record.Contrast = 10;
  const TBitmapPtr both = Filled(1, 1, {64, 2, 255});
  // With a contrast change both filters run: the brightness and contrast curve first, then the
  // exposure table.
  Draw(record, *both);
  const auto curve = BrightnessContrastCurve(255, 10);
  EXPECT_EQ(PixelAt(*both, 0, 0), (TPixel{table[curve[64]], table[curve[2]], table[curve[255]]}));
}

TEST_F(Watermarks, ItemsShowInTheirWholeSecondWindows) {
  const std::string red = folder_.File("red.bmp");
  WritePicture(red, 4, 4, Qt::red);
  TlvFilesRecord record;
  record.WaterMarks.push_back(PictureItem(red, 2, 2));
  record.WaterMarks[0].StartSec = 5;
  record.WaterMarks[0].EndSec = 9;
  struct TCase {
    std::int64_t pts;
    bool drawn;
  };
  // The item shows from 5 s up to just before 10 s, so EndSec 9 covers the whole ninth second;
  // 4.999999 s, 10 s and -1 us draw nothing.
  for (const TCase& c : {TCase{4999999, false}, TCase{5 * kSecond, true}, TCase{9900000, true},
                         TCase{9999999, true}, TCase{10 * kSecond, false}, TCase{-1, false}}) {
    const TBitmapPtr frame = Filled(8, 8, {0, 0, 0});
    Draw(record, *frame, c.pts);
    // Opaque red blends as 255 × 255 >> 8 = 254.
    EXPECT_EQ(PixelAt(*frame, 3, 3), (c.drawn ? TPixel{0, 0, 254} : TPixel{0, 0, 0})) << c.pts;
    // (1, 1) lies outside the item placed at (2, 2).
    EXPECT_EQ(PixelAt(*frame, 1, 1), (TPixel{0, 0, 0}));
  }
}

TEST_F(Watermarks, LaterItemsCoverEarlierOnes) {
  const std::string red = folder_.File("red.png");
  const std::string blue = folder_.File("blue.png");
  WritePicture(red, 6, 6, Qt::red);
  WritePicture(blue, 6, 6, Qt::blue);
  TlvFilesRecord record;
  // Items are drawn in list order, so the later blue one covers red where they overlap.
  record.WaterMarks = {PictureItem(red, 0, 0), PictureItem(blue, 3, 3)};
  const TBitmapPtr frame = Filled(10, 10, {0, 0, 0});
  Draw(record, *frame);
  EXPECT_EQ(PixelAt(*frame, 1, 1), (TPixel{0, 0, 254}));
  EXPECT_EQ(PixelAt(*frame, 4, 4), (TPixel{254, 0, 0}));
  EXPECT_EQ(PixelAt(*frame, 8, 8), (TPixel{254, 0, 0}));
}

TEST_F(Watermarks, TextOpacityAndTheOpaqueBox) {
  const TBitmapPtr source = Noise(120, 60);
  TlvFilesRecord record;
  record.WaterMarks.push_back(TextItem("Qiro", 10, 10, 80, 30));
  // Opacity 0 changes no pixel, even with a background box and over noise.
  record.WaterMarks[0].TextOpacity = 0;
  record.WaterMarks[0].HasBackColor = 1;
  const TBitmapPtr frame = Noise(120, 60);
  Draw(record, *frame);
  EXPECT_TRUE(SamePixels(*frame, *source));

  // White on black at full opacity: the text's own pixels reach 254, never 255.
  record.WaterMarks[0].TextOpacity = 255;
  record.WaterMarks[0].HasBackColor = 0;
  const TBitmapPtr black = Filled(120, 60, {0, 0, 0});
  Draw(record, *black);
  int brightest = 0;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 120; ++x) {
      const TPixel p = PixelAt(*black, x, y);
      brightest = std::max({brightest, p.b, p.g, p.r});
      // The box covers x 10..89 and y 10..39; nothing outside it changes.
      if (x < 10 || x >= 90 || y < 10 || y >= 40) {
        ASSERT_EQ(p, (TPixel{0, 0, 0})) << x << "," << y;
      }
    }
  }
  // 255 × 255 >> 8 = 254, so full opacity never reaches 255.
  EXPECT_EQ(brightest, 254);

  // An opaque box of green fills its whole rectangle.
  record.WaterMarks[0].HasBackColor = 1;
  record.WaterMarks[0].BackColor = kColorGreen;
  const TBitmapPtr boxed = Filled(120, 60, {0, 0, 0});
  Draw(record, *boxed);
  // (89, 39) is the box's last pixel and (90, 40) is the first outside it. A green byte of 127
  // matches 128 × 255 >> 8.
  EXPECT_EQ(PixelAt(*boxed, 89, 39), (TPixel{0, 127, 0}));
  EXPECT_EQ(PixelAt(*boxed, 90, 40), (TPixel{0, 0, 0}));
}

TEST_F(Watermarks, TransparentTextChangesOnlyItsGlyphs) {
  TlvFilesRecord record;
  record.WaterMarks.push_back(TextItem("Hello, Qiro", 5, 5, 200, 40));
  record.WaterMarks[0].TextOpacity = 200;
  // Where the glyphs are: white text over black.
  const TBitmapPtr mask = Filled(220, 50, {0, 0, 0});
  Draw(record, *mask);
  const TBitmapPtr source = Noise(220, 50);
  const TBitmapPtr frame = Noise(220, 50);
  Draw(record, *frame);
  int changed = 0;
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 220; ++x) {
      const bool glyph = !(PixelAt(*mask, x, y) == TPixel{0, 0, 0});
      if (!glyph) {
        // Over noise, pixels off the glyphs must equal the untouched copy exactly.
        ASSERT_EQ(PixelAt(*frame, x, y), PixelAt(*source, x, y)) << x << "," << y;
      }
      changed += PixelAt(*frame, x, y) == PixelAt(*source, x, y) ? 0 : 1;
    }
  }
  // The glyphs must change more than 50 pixels at opacity 200.
  EXPECT_GT(changed, 50);
}

TEST_F(Watermarks, BoxesClippedAtEveryEdgeKeepTheirPlace) {
  // The same box drawn whole into a big frame, and partly outside a small one: the pixels that
  // are in both agree, and nothing outside the box changes.
  TlvFilesRecord whole;
  whole.WaterMarks.push_back(TextItem("Edge", 30, 20, 90, 36));
  whole.WaterMarks[0].HasBackColor = 1;
  whole.WaterMarks[0].BackColor = 0x00404040;
  const TBitmapPtr big = Filled(200, 100, {0, 0, 0});
  Draw(whole, *big);
  struct TCase {
    int left, top;  // of the box in the small frame
  };
  // The cases push the box past the left, top, right and bottom edges and past two edges at once;
  // {70, 0} leaves only 10 columns inside.
  for (const TCase& c : {TCase{-15, -10}, TCase{20, 14}, TCase{-40, 10}, TCase{10, -30},
                         TCase{70, 0}, TCase{0, 40}}) {
    TlvFilesRecord clipped = whole;
    clipped.WaterMarks[0].TextLeft = c.left;
    clipped.WaterMarks[0].TextTop = c.top;
    const TBitmapPtr small = Filled(80, 50, {0, 0, 0});
    Draw(clipped, *small);
    for (int y = 0; y < 50; ++y) {
      for (int x = 0; x < 80; ++x) {
        // A small-frame pixel matches the big frame's pixel at the same place in the box, which
        // sits at (30, 20) in the big frame.
        const int bx = x - c.left + 30;
        const int by = y - c.top + 20;
        const TPixel expected =
            bx >= 0 && bx < 200 && by >= 0 && by < 100 ? PixelAt(*big, bx, by) : TPixel{0, 0, 0};
        ASSERT_EQ(PixelAt(*small, x, y), expected)
            << "box at " << c.left << "," << c.top << ", pixel " << x << "," << y;
      }
    }
  }
  // A box wholly right of or below the frame draws nothing.
  TlvFilesRecord outside = whole;
  // A left of 80 equals the frame width, so the box begins just past the right edge.
  outside.WaterMarks[0].TextLeft = 80;
  const TBitmapPtr small = Filled(80, 50, {1, 2, 3});
  Draw(outside, *small);
  EXPECT_TRUE(SamePixels(*small, *Filled(80, 50, {1, 2, 3})));
}

TEST_F(Watermarks, BmpPicturesOfEveryDepthBlendTheirColours) {
  const std::vector<TPixel> colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {90, 60, 30}};
  struct TCase {
    int bits;
    bool alphaMask;
  };
  // An 8-bit palette file, a 32-bit file, and a 32-bit file whose header declares its zero fourth
  // byte as alpha must all blend as opaque colours.
  for (const TCase& bmp : {TCase{8, false}, TCase{32, false}, TCase{32, true}}) {
    const int bits = bmp.bits;
    const std::string path =
        folder_.File("logo" + std::to_string(bits) + (bmp.alphaMask ? "a" : "") + ".bmp");
    WriteBmp(path, 5, 3, bits, colours, bmp.alphaMask);
    TlvFilesRecord record;
    record.WaterMarks.push_back(PictureItem(path, 1, 1, 128));
    const TBitmapPtr frame = Filled(8, 6, {100, 100, 100});
    Draw(record, *frame);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) {
        const TPixel c = colours[std::size_t(y * 5 + x) % colours.size()];
        // At opacity 128, a channel of 255 over 100 gives (12800 + 32640) >> 8 = 177.
        const TPixel expected{(100 * 128 + c.b * 128) >> 8, (100 * 128 + c.g * 128) >> 8,
                              (100 * 128 + c.r * 128) >> 8};
        EXPECT_EQ(PixelAt(*frame, x + 1, y + 1), expected)
            << bits << " bits" << (bmp.alphaMask ? " with alpha mask" : "") << " at " << x << ","
            << y;
      }
    }
    // (0, 0) lies outside the picture placed at (1, 1).
    EXPECT_EQ(PixelAt(*frame, 0, 0), (TPixel{100, 100, 100}));
  }
}

TEST_F(Watermarks, PngAlphaGradientWeighsEachPixel) {
  const std::string path = folder_.File("gradient.png");
  QImage image(256, 2, QImage::Format_ARGB32);
  for (int x = 0; x < 256; ++x) {
    // Alpha rises with x from 0 to 255 in both rows.
    image.setPixel(x, 0, qRgba(255, 255, 255, x));
    image.setPixel(x, 1, qRgba(255, 255, 255, x));
  }
  ASSERT_TRUE(image.save(QString::fromStdString(path)));
  TlvFilesRecord record;
  record.WaterMarks.push_back(PictureItem(path, 0, 0, 255));
  const TBitmapPtr frame = Filled(256, 2, {0, 0, 0});
  Draw(record, *frame);
  for (const int x : {0, 1, 64, 128, 200, 255})
    EXPECT_EQ(PixelAt(*frame, x, 1).g, (255 * x) >> 8) << x;
  // Half the item's opacity halves every pixel's weight.
  record.WaterMarks[0].ImageOpacity = 128;
  const TBitmapPtr half = Filled(256, 2, {0, 0, 0});
  Draw(record, *half);
  EXPECT_EQ(PixelAt(*half, 255, 0).g, 127);
  // The item's opacity and the pixel's alpha combine as (128 × 128 + 127) / 255 = 64, and then 255
  // × 64 >> 8 = 63.
  EXPECT_EQ(PixelAt(*half, 128, 0).g, (255 * ((128 * 128 + 127) / 255)) >> 8);
}

TEST_F(Watermarks, AChangedPictureIsReadAgain) {
  const std::string path = folder_.File("logo.png");
  WritePicture(path, 2, 2, Qt::red);
  TlvFilesRecord record;
  record.WaterMarks.push_back(PictureItem(path, 0, 0));
  const TBitmapPtr frame = Filled(2, 2, {0, 0, 0});
  Draw(record, *frame);
  EXPECT_EQ(PixelAt(*frame, 0, 0), (TPixel{0, 0, 254}));
  WritePicture(path, 2, 2, Qt::blue);
  // The time is moved two seconds on, so the rewritten file is seen as newer even if both writes
  // fall within one timestamp tick.
  std::filesystem::last_write_time(
      path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
  const TBitmapPtr next = Filled(2, 2, {0, 0, 0});
  Draw(record, *next);
  // The second draw shows blue, so the earlier red picture was not reused.
  EXPECT_EQ(PixelAt(*next, 0, 0), (TPixel{254, 0, 0}));
}

TEST_F(Watermarks, AnUnreadablePictureStopsTheDrawingWithItsName) {
  const std::string missing = folder_.File("gone.bmp");
  const std::string broken = folder_.File("broken.bmp");
  std::ofstream(broken) << "BM not really";
  // A missing file and a file with a BMP signature but no valid content both stop the drawing.
  for (const std::string& path : {missing, broken}) {
    TlvFilesRecord record;
    record.WaterMarks.push_back(PictureItem(path, 0, 0));
    const TBitmapPtr frame = Filled(2, 2, {0, 0, 0});
    try {
      Draw(record, *frame);
      FAIL() << path;
    } catch (const std::runtime_error& error) {
      // The message names the file in double quotes.
      EXPECT_NE(std::string(error.what()).find("\"" + path + "\""), std::string::npos)
          << error.what();
    }
    EXPECT_THROW(LoadItemPicture(path), std::runtime_error);
  }
}

TEST_F(Watermarks, FittedBoxGrowsWithTheFont) {
  TWmRec item = TextItem("Qiro Video", 0, 0, 0, 0);
  item.Font.Size = 10;
  const QSize small = FittedTextBox(item);
  item.Font.Size = 30;
  const QSize large = FittedTextBox(item);
  EXPECT_GT(small.width(), 0);
  EXPECT_GT(small.height(), 0);
  // Tripling the font size from 10 to 30 must more than double both sides of the fitted box.
  EXPECT_GT(large.width(), small.width() * 2);
  EXPECT_GT(large.height(), small.height() * 2);
}

}  // namespace
}  // namespace qiro
