/*
 * Tests the pixel effects on 24-bit bitmaps: the contrast and brightness curves, the colour
 * adjustment checked against a per-pixel reference, the exposure tables, the prepared TColorAdjust
 * that joins both steps, and blending with opacity, per-pixel alpha and clipping. Helpers build
 * filled or seeded-noise bitmaps and read or write pixels in B, G, R byte order.
 */
#include "app/pixel_effects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace qiro {
namespace {

// Holds ints so pixels can be built from brace lists and compared whole with the defaulted ==.
struct TPixel {
  int b, g, r;
  bool operator==(const TPixel&) const = default;
};

// Byte 0 of a pixel is blue and byte 2 red.
TPixel PixelAt(const TBitmap24& bitmap, int x, int y) {
  const std::uint8_t* p = bitmap.ScanLine(y) + x * 3;
  return {p[0], p[1], p[2]};
}

void SetPixel(TBitmap24& bitmap, int x, int y, TPixel pixel) {
  std::uint8_t* p = bitmap.ScanLine(y) + x * 3;
  p[0] = std::uint8_t(pixel.b);
  p[1] = std::uint8_t(pixel.g);
  p[2] = std::uint8_t(pixel.r);
}

// Bitmaps hold their canvas lock and do not move: the helpers hand out owned ones.
using TBitmapPtr = std::unique_ptr<TBitmap24>;

TBitmapPtr Filled(int width, int height, TPixel pixel) {
  auto bitmap = std::make_unique<TBitmap24>(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      SetPixel(*bitmap, x, y, pixel);
  }
  return bitmap;
}

// The generator is seeded with `seed`, so equal arguments give identical bitmaps. The tests rely
// on this to keep an unfiltered twin beside the filtered bitmap.
TBitmapPtr Noise(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  auto bitmap = std::make_unique<TBitmap24>(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width * 3; ++x)
      bitmap->ScanLine(y)[x] = std::uint8_t(random());
  }
  return bitmap;
}

TPixel Adjusted(TPixel pixel, int brightness, int contrast, int saturation) {
  const TBitmapPtr bitmap = Filled(1, 1, pixel);
  ApplyColorAdjust(*bitmap, brightness, contrast, saturation);
  return PixelAt(*bitmap, 0, 0);
}

// The colour filter written out pixel by pixel, as plainly as it is defined, to hold the
// table-driven one against.
TPixel ReferenceAdjust(TPixel pixel, int B, int C, int S) {
  // Contrast 100 is treated as 99, which the curve test checks too.
  if (C == 100)
    C = 99;
  // Positive contrast steepens the curve by the reciprocal of a cosine, and negative contrast
  // flattens it by the cosine. Both turn about 170.
  const double slope = C > 0 ? 1 / std::cos(C * 0.015707963267948966) : std::cos(C * 0.015708);
  const auto contrast = [&](int i) {
    return std::clamp(int(std::nearbyint((i - 170) * slope + 170)), 0, 255);
  };
  const auto brightness = [&](int j) {
    // For example, B = 128 and j = 64 give (8192 + 128) / 256 = 32, which contrast 0 leaves as it
    // is.
    return contrast(std::clamp((B * j + 256 - B) / 256, 0, 255));
  };
  // The +1 makes S = 256 give l + 1 and S = 255 give exactly l for every byte.
  const auto weight = [&](int l) { return int((unsigned(l + 1) * unsigned(S)) >> 8); };
  const int q = (pixel.b + pixel.g + pixel.r) / 3;
  // With S = 512, {200,100,0} gives q = 100 and m = 100 - 202 = -102. Blue becomes -102 + 402 =
  // 300, clamped to 255; green becomes 100; red becomes -100, clamped to 0.
  const int m = q - weight(q);
  const auto map = [&](int c) { return brightness(std::clamp(m + weight(c), 0, 255)); };
  return {map(pixel.b), map(pixel.g), map(pixel.r)};
}

TEST(ColorAdjust, ContrastCurvesPivotAt170) {
  const auto steep = ContrastCurve(50);
  EXPECT_EQ(steep[0], 0);
  EXPECT_EQ(steep[100], 71);
  EXPECT_EQ(steep[128], 111);
  EXPECT_EQ(steep[170], 170);
  EXPECT_EQ(steep[200], 212);
  EXPECT_EQ(steep[255], 255);
  const auto flat = ContrastCurve(-50);
  EXPECT_EQ(flat[0], 50);
  EXPECT_EQ(flat[128], 140);
  EXPECT_EQ(flat[255], 230);
  EXPECT_EQ(ContrastCurve(100), ContrastCurve(99));
  for (int i = 0; i < 256; ++i)
    EXPECT_NEAR(ContrastCurve(-100)[std::size_t(i)], 170, 1) << i;
}

TEST(ColorAdjust, BrightnessScalesBeforeTheContrastCurve) {
  const auto half = BrightnessContrastCurve(128, 0);
  EXPECT_EQ(half[64], 32);
  EXPECT_EQ(half[255], 128);
  const auto exact = BrightnessContrastCurve(256, 0);
  for (int j = 0; j < 256; ++j)
    EXPECT_EQ(exact[std::size_t(j)], j);
  // The neutral 255 is one short at the ends once the filter runs: 2 -> 1 and 255 -> 254
  // before the contrast curve.
  const auto curve10 = ContrastCurve(10);
  // With B = 255, byte 255 gives (65025 + 1) / 256 = 254, and byte 2 gives 511 / 256 = 1.
  const auto neutral = BrightnessContrastCurve(255, 10);
  EXPECT_EQ(neutral[2], curve10[1]);
  EXPECT_EQ(neutral[255], curve10[254]);
  // With S = 255, white gives m = 0 and weight 255, so only the brightness step shortens it.
  EXPECT_EQ(Adjusted({255, 255, 255}, 255, 10, 255),
            (TPixel{curve10[254], curve10[254], curve10[254]}));
}

TEST(ColorAdjust, SaturationMovesBytesFromTheirGreyAverage) {
  EXPECT_EQ(Adjusted({200, 100, 0}, 256, 0, 0), (TPixel{100, 100, 100}));
  EXPECT_EQ(Adjusted({200, 100, 0}, 256, 0, 512), (TPixel{255, 100, 0}));
  // With S = 256, m = 100 - 101 = -1, and blue becomes -1 + 201 = 200. With S = 255, the weights
  // are the bytes themselves and m is 0.
  EXPECT_EQ(Adjusted({200, 100, 0}, 256, 0, 256), (TPixel{200, 100, 0}));
  EXPECT_EQ(Adjusted({200, 100, 0}, 256, 0, 255), (TPixel{200, 100, 0}));
}

// Each case seeds two equal noise bitmaps, filters one, and compares every pixel with
// ReferenceAdjust of the other. The cases include brightness and saturation above 256 and contrast
// -100 and 100.
TEST(ColorAdjust, EveryPixelAsTheFilterDefinesIt) {
  struct TCase {
    int brightness, contrast, saturation;
  };
  for (const TCase& c :
       {TCase{255, 0, 255}, TCase{300, 0, 255}, TCase{256, 0, 256}, TCase{128, 40, 100},
        TCase{512, -70, 512}, TCase{0, 100, 0}, TCase{255, 10, 300}, TCase{200, -100, 37}}) {
    const TBitmapPtr source = Noise(37, 9, unsigned(c.brightness + c.saturation));
    const TBitmapPtr bitmap = Noise(37, 9, unsigned(c.brightness + c.saturation));
    ApplyColorAdjust(*bitmap, c.brightness, c.contrast, c.saturation);
    for (int y = 0; y < bitmap->Height(); ++y) {
      for (int x = 0; x < bitmap->Width(); ++x) {
        ASSERT_EQ(PixelAt(*bitmap, x, y),
                  ReferenceAdjust(PixelAt(*source, x, y), c.brightness, c.contrast, c.saturation))
            << c.brightness << "/" << c.contrast << "/" << c.saturation << " at " << x << "," << y;
      }
    }
  }
}

TEST(Exposure, TablesOfTheWorkedValues) {
  const auto bright = ExposureTable(128);
  EXPECT_EQ((std::vector<int>{bright[0], bright[64], bright[128], bright[192], bright[255]}),
            (std::vector<int>{0, 139, 208, 240, 255}));
  const auto brighter = ExposureTable(512);
  EXPECT_EQ(brighter[1], 8);
  EXPECT_EQ(brighter[16], 110);
  EXPECT_EQ(brighter[128], 252);
  // Darkening pulls everything up to 202 down to black; the brightest bytes keep a little
  // (the arithmetic gives 203 -> 2 and 254 -> 248), and 255 stays.
  const auto dark = ExposureTable(-128);
  for (int i = 0; i <= 202; ++i)
    EXPECT_EQ(dark[std::size_t(i)], 0) << i;
  EXPECT_EQ(dark[203], 2);
  EXPECT_EQ(dark[254], 248);
  EXPECT_EQ(dark[255], 255);
  EXPECT_EQ(ExposureTable(-255)[254], 203);
  const auto none = ExposureTable(0);
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(none[std::size_t(i)], i);

  const TBitmapPtr bitmap = Filled(3, 2, {64, 128, 192});
  ApplyExposure(*bitmap, 128);
  // Each channel goes through the same table: 64, 128 and 192 become 139, 208 and 240.
  EXPECT_EQ(PixelAt(*bitmap, 2, 1), (TPixel{139, 208, 240}));
}

// Made once for a file, the colour adjustment and the exposure in one pass give the bytes of
// the two steps one after the other; a step that is off leaves its part out.
TEST(ColorAdjust, PreparedAdjustmentIsBothStepsInTurn) {
  struct TCase {
    bool adjustColor;
    int brightness, contrast, saturation, exposure;
  };
  for (const TCase& c : {TCase{true, 300, 0, 255, 0}, TCase{true, 128, 40, 100, 128},
                         TCase{true, 255, 10, 255, -128}, TCase{false, 255, 0, 255, 300},
                         TCase{true, 512, -70, 512, 512}, TCase{false, 0, 0, 0, -255}}) {
    SCOPED_TRACE(::testing::Message() << c.adjustColor << " " << c.brightness << "/" << c.contrast
                                      << "/" << c.saturation << " exposure " << c.exposure);
    // The expected bitmap gets the separate steps and the other the prepared adjustment, so every
    // row must match byte for byte.
    const TBitmapPtr expected = Noise(41, 7, unsigned(c.brightness + c.exposure + 1000));
    const TBitmapPtr bitmap = Noise(41, 7, unsigned(c.brightness + c.exposure + 1000));
    if (c.adjustColor)
      ApplyColorAdjust(*expected, c.brightness, c.contrast, c.saturation);
    if (c.exposure != 0)
      ApplyExposure(*expected, float(c.exposure));
    const TColorAdjust adjust(c.adjustColor, c.brightness, c.contrast, c.saturation,
                              float(c.exposure));
    EXPECT_TRUE(
        adjust.Makes(c.adjustColor, c.brightness, c.contrast, c.saturation, float(c.exposure)));
    // With colour adjusting on, a brightness one higher must not match. With it off, the
    // conjunction passes whatever Makes answers.
    EXPECT_FALSE(adjust.Makes(c.adjustColor, c.brightness + 1, c.contrast, c.saturation,
                              float(c.exposure)) &&
                 c.adjustColor);
    adjust.Apply(*bitmap);
    for (int y = 0; y < bitmap->Height(); ++y) {
      ASSERT_TRUE(std::equal(bitmap->ScanLine(y), bitmap->ScanLine(y) + bitmap->Width() * 3,
                             expected->ScanLine(y)))
          << "row " << y;
    }
  }
}

TEST(Blend, OpacityWeighsEachByte) {
  struct TCase {
    int opacity;
    TPixel under, over, expected;
  };
  for (const TCase& c : {TCase{0, {10, 20, 30}, {255, 255, 255}, {10, 20, 30}},
                         TCase{255, {0, 0, 0}, {255, 255, 255}, {254, 254, 254}},
                         TCase{128, {0, 100, 200}, {200, 100, 0}, {100, 100, 100}},
                         TCase{64, {255, 0, 40}, {0, 255, 40}, {191, 63, 40}}}) {
    const TBitmapPtr frame = Filled(4, 4, c.under);
    BlendBitmap(*frame, *Filled(4, 4, c.over), 0, 0, c.opacity);
    EXPECT_EQ(PixelAt(*frame, 3, 3), c.expected) << c.opacity;
  }
}

TEST(Blend, ClippedAtEveryEdge) {
  struct TCase {
    int x, y;
  };
  const TPixel under{0, 0, 0};
  const TPixel over{200, 200, 200};
  // Places the 4x3 item past each corner, wholly off the right, bottom and left (x = -4 leaves no
  // columns), and fully inside.
  for (const TCase& c : {TCase{6, 5}, TCase{-3, -2}, TCase{-3, 5}, TCase{6, -2}, TCase{10, 0},
                         TCase{0, 8}, TCase{-4, 0}, TCase{2, 2}}) {
    const TBitmapPtr frame = Filled(10, 8, under);
    BlendBitmap(*frame, *Filled(4, 3, over), c.x, c.y, 255);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 10; ++x) {
        const bool inside = x >= c.x && x < c.x + 4 && y >= c.y && y < c.y + 3;
        ASSERT_EQ(PixelAt(*frame, x, y), (inside ? TPixel{199, 199, 199} : under))
            << "item at " << c.x << "," << c.y << ", pixel " << x << "," << y;
      }
    }
  }
}

// At x = -1, item pixel 0 falls off the frame, so frame pixels 0 and 1 take item pixels 1 and 2.
// Half opacity over black gives 10 and 15.
TEST(Blend, SourcePixelsKeepTheirPlaceWhenClippedOnTheLeft) {
  TBitmap24 item(3, 1);
  SetPixel(item, 0, 0, {10, 10, 10});
  SetPixel(item, 1, 0, {20, 20, 20});
  SetPixel(item, 2, 0, {30, 30, 30});
  const TBitmapPtr frame = Filled(2, 1, {0, 0, 0});
  BlendBitmap(*frame, item, -1, 0, 128);
  EXPECT_EQ(PixelAt(*frame, 0, 0), (TPixel{10, 10, 10}));
  EXPECT_EQ(PixelAt(*frame, 1, 0), (TPixel{15, 15, 15}));
}

TEST(Blend, PixelAlphaScalesTheOpacity) {
  const TBitmapPtr item = Filled(4, 1, {255, 255, 255});
  const std::uint8_t alpha[4] = {0, 128, 255, 255};
  const TBitmapPtr frame = Filled(4, 1, {0, 0, 0});
  BlendBitmapAlpha(*frame, *item, alpha, 0, 0, 255);
  EXPECT_EQ(PixelAt(*frame, 0, 0), (TPixel{0, 0, 0}));
  EXPECT_EQ(PixelAt(*frame, 1, 0), (TPixel{127, 127, 127}));
  EXPECT_EQ(PixelAt(*frame, 2, 0), (TPixel{254, 254, 254}));
  // Opaque pixels blend exactly as the whole-item opacity does.
  const TBitmapPtr plain = Filled(4, 1, {40, 80, 120});
  const TBitmapPtr weighted = Filled(4, 1, {40, 80, 120});
  // From x = 1, frame pixel 3 takes item pixel 2 (alpha 255), and frame pixel 1 takes item pixel
  // 0, whose alpha 0 leaves the frame unchanged.
  BlendBitmap(*plain, *item, 1, 0, 77);
  BlendBitmapAlpha(*weighted, *item, alpha, 1, 0, 77);
  EXPECT_EQ(PixelAt(*weighted, 3, 0), PixelAt(*plain, 3, 0));
  EXPECT_EQ(PixelAt(*weighted, 1, 0), (TPixel{40, 80, 120}));
}

}  // namespace
}  // namespace qiro
