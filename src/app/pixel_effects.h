#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "media/bitmap24.h"

namespace qiro {

// The video effects and the blending of watermark items into 24-bit frames. Every routine
// builds small tables first, then maps whole rows with table look-ups and integer arithmetic
// only, so a frame costs the same whatever its content.

// The contrast curve K (pivot 170) of a contrast value (-100..100; 100 acts as 99).
std::array<std::uint8_t, 256> ContrastCurve(int contrast);
// The brightness step followed by the contrast curve: L[j] = K[brightness-scaled j].
std::array<std::uint8_t, 256> BrightnessContrastCurve(int brightness, int contrast);
// The exposure table applied to every byte (exposure -255..512 held in a float).
std::array<std::uint8_t, 256> ExposureTable(float exposure);

// Brightness (256 = x1), contrast and saturation (256 = unchanged) in place.
void ApplyColorAdjust(TBitmap24& bitmap, int brightness, int contrast, int saturation);
void ApplyExposure(TBitmap24& bitmap, float exposure);

// The colour adjustment (when `adjustColor`) followed by the exposure (when `exposure` is not
// 0), made once for many frames and applied in one pass: the same bytes as ApplyColorAdjust
// and then ApplyExposure.
class TColorAdjust {
 public:
  TColorAdjust(bool adjustColor, int brightness, int contrast, int saturation, float exposure);

  void Apply(TBitmap24& bitmap) const;
  bool Makes(bool adjustColor, int brightness, int contrast, int saturation, float exposure) const;

 private:
  bool adjustColor_;
  int brightness_, contrast_, saturation_;
  float exposure_;
  std::array<std::uint8_t, 256> curve_{};  // the contrast curve, then the exposure table
  std::array<int, 256> weight_{};
  std::array<int, 766> grey_{};
  bool byteMap_ = true;               // every byte maps through curve_ on its own
  std::vector<std::uint16_t> pairs_;  // curve_ for two bytes at once, when byteMap_
};

// Blends `src` into `dest` with its top-left corner at (x, y) at opacity 0..255: each byte
// becomes (dst * (256 - T) + src * T) >> 8. Clipped at every edge of `dest`; a corner left of
// or above it skips the part of `src` outside.
void BlendBitmap(TBitmap24& dest, const TBitmap24& src, int x, int y, int opacity);
// The same with a weight per pixel: `alpha` holds one byte per pixel of `src` (its width per
// row), multiplied with the opacity (alpha 255 blends exactly as BlendBitmap).
void BlendBitmapAlpha(TBitmap24& dest, const TBitmap24& src, const std::uint8_t* alpha, int x,
                      int y, int opacity);

}  // namespace qiro
