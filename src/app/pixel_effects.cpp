#include "app/pixel_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qiro {
namespace {

// Rounds half to even (the default rounding mode of the processor).
std::int64_t RoundEven(double value) {
  return std::int64_t(std::nearbyint(value));
}

std::uint8_t ClampByte(std::int64_t value) {
  return std::uint8_t(std::clamp<std::int64_t>(value, 0, 255));
}

// The part of an item placed at (x, y) that lies inside the frame, in frame pixels.
struct TClip {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
};

TClip ClipTo(const TBitmap24& dest, const TBitmap24& src, int x, int y) {
  TClip clip;
  clip.left = std::max(x, 0);
  clip.top = std::max(y, 0);
  clip.right = int(std::min<std::int64_t>(dest.Width(), std::int64_t(x) + src.Width()));
  clip.bottom = int(std::min<std::int64_t>(dest.Height(), std::int64_t(y) + src.Height()));
  return clip;
}

// The table for two bytes at once: which pays for itself many times over on a frame of video.
void MakePairs(const std::array<std::uint8_t, 256>& table, std::uint16_t* pairs) {
  for (std::size_t first = 0; first < 256; ++first) {
    for (std::size_t second = 0; second < 256; ++second) {
      const std::uint8_t bytes[2] = {table[first], table[second]};
      std::memcpy(&pairs[first | (second << 8)], bytes, 2);
    }
  }
}

// Maps every colour byte through the table, two bytes per look-up in its pair table.
void MapBytes(TBitmap24& bitmap, const std::array<std::uint8_t, 256>& table,
              const std::uint16_t* pairs) {
  const int count = bitmap.Width() * 3;
  for (int row = 0; row < bitmap.Height(); ++row) {
    std::uint8_t* p = bitmap.ScanLine(row);
    int i = 0;
    for (; i + 2 <= count; i += 2) {
      std::uint8_t bytes[2] = {p[i], p[i + 1]};
      std::uint16_t pair;
      std::memcpy(&pair, bytes, 2);
      std::memcpy(p + i, &pairs[pair], 2);
    }
    if (i < count)
      p[i] = table[p[i]];
  }
}

// The same without a pair table of its own to keep: one on the stack.
void MapBytes(TBitmap24& bitmap, const std::array<std::uint8_t, 256>& table) {
  std::array<std::uint16_t, 65536> pairs;
  MakePairs(table, pairs.data());
  MapBytes(bitmap, table, pairs.data());
}

}  // namespace

std::array<std::uint8_t, 256> ContrastCurve(int contrast) {
  if (contrast == 100)
    contrast = 99;  // the slope would be infinite
  // The two constants differ on purpose: the flattening side uses the rounded one.
  const double slope = contrast > 0 ? 1.0 / std::cos(contrast * 0.015707963267948966)
                                    : std::cos(contrast * 0.015708);
  std::array<std::uint8_t, 256> curve{};
  for (int i = 0; i < 256; ++i)
    curve[std::size_t(i)] = ClampByte(RoundEven((i - 170) * slope + 170));
  return curve;
}

std::array<std::uint8_t, 256> BrightnessContrastCurve(int brightness, int contrast) {
  const std::array<std::uint8_t, 256> contrastCurve = ContrastCurve(contrast);
  std::array<std::uint8_t, 256> curve{};
  for (std::int64_t j = 0; j < 256; ++j) {
    const std::int64_t scaled = (brightness * j + 256 - brightness) / 256;
    curve[std::size_t(j)] = contrastCurve[ClampByte(scaled)];
  }
  return curve;
}

std::array<std::uint8_t, 256> ExposureTable(float exposure) {
  std::array<std::uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    const double e = std::exp((i / -128.0) * (double(exposure) / 128.0));
    const std::int64_t r = RoundEven((1 - e) * 256);
    const std::int64_t value =
        exposure >= 0 ? i + ((r * (255 - i)) >> 8) : i - (((-r) * (255 - i)) >> 8);
    table[std::size_t(i)] = ClampByte(value);
  }
  return table;
}

void ApplyColorAdjust(TBitmap24& bitmap, int brightness, int contrast, int saturation) {
  TColorAdjust(true, brightness, contrast, saturation, 0).Apply(bitmap);
}

void ApplyExposure(TBitmap24& bitmap, float exposure) {
  MapBytes(bitmap, ExposureTable(exposure));
}

TColorAdjust::TColorAdjust(bool adjustColor, int brightness, int contrast, int saturation,
                           float exposure)
    : adjustColor_(adjustColor),
      brightness_(brightness),
      contrast_(contrast),
      saturation_(saturation),
      exposure_(exposure) {
  for (int i = 0; i < 256; ++i)
    curve_[std::size_t(i)] = std::uint8_t(i);
  if (adjustColor) {
    curve_ = BrightnessContrastCurve(brightness, contrast);
    // Beyond 16 bits the weights would overflow; the editor never goes past 512.
    const std::uint32_t s = std::uint32_t(std::clamp(saturation, 0, 0xFFFF));
    for (std::uint32_t l = 0; l < 256; ++l)
      weight_[l] = int(((l + 1) * s) >> 8);
    for (int sum = 0; sum < 766; ++sum)
      grey_[std::size_t(sum)] = sum / 3 - weight_[std::size_t(sum / 3)];
    // When every weight is its byte plus one constant, the grey term cancels it exactly and the
    // saturation step keeps every byte: only the curve is left to apply.
    for (int l = 0; l < 256; ++l)
      byteMap_ = byteMap_ && weight_[std::size_t(l)] - l == weight_[0];
  }
  // The exposure maps what the colour adjustment gave: one table does both.
  if (exposure != 0) {
    const std::array<std::uint8_t, 256> table = ExposureTable(exposure);
    for (std::uint8_t& value : curve_)
      value = table[value];
  }
  if (byteMap_) {
    pairs_.resize(65536);
    MakePairs(curve_, pairs_.data());
  }
}

bool TColorAdjust::Makes(bool adjustColor, int brightness, int contrast, int saturation,
                         float exposure) const {
  return adjustColor == adjustColor_ &&
         (!adjustColor ||
          (brightness == brightness_ && contrast == contrast_ && saturation == saturation_)) &&
         exposure == exposure_;
}

void TColorAdjust::Apply(TBitmap24& bitmap) const {
  if (byteMap_) {
    MapBytes(bitmap, curve_, pairs_.data());
    return;
  }
  const int width = bitmap.Width();
  for (int row = 0; row < bitmap.Height(); ++row) {
    std::uint8_t* p = bitmap.ScanLine(row);
    for (int c = 0; c < width; ++c, p += 3) {
      const int m = grey_[std::size_t(p[0] + p[1] + p[2])];
      p[0] = curve_[std::size_t(std::clamp(m + weight_[p[0]], 0, 255))];
      p[1] = curve_[std::size_t(std::clamp(m + weight_[p[1]], 0, 255))];
      p[2] = curve_[std::size_t(std::clamp(m + weight_[p[2]], 0, 255))];
    }
  }
}

void BlendBitmap(TBitmap24& dest, const TBitmap24& src, int x, int y, int opacity) {
  const TClip clip = ClipTo(dest, src, x, y);
  if (clip.Empty())
    return;
  const std::uint32_t t = std::uint32_t(std::clamp(opacity, 0, 255));
  const std::uint32_t keep = 256 - t;
  const int bytes = (clip.right - clip.left) * 3;
  for (int row = clip.top; row < clip.bottom; ++row) {
    std::uint8_t* d = dest.ScanLine(row) + std::ptrdiff_t(clip.left) * 3;
    const std::uint8_t* s = src.ScanLine(row - y) + std::ptrdiff_t(clip.left - x) * 3;
    for (int i = 0; i < bytes; ++i)
      d[i] = std::uint8_t((d[i] * keep + s[i] * t) >> 8);
  }
}

void BlendBitmapAlpha(TBitmap24& dest, const TBitmap24& src, const std::uint8_t* alpha, int x,
                      int y, int opacity) {
  const TClip clip = ClipTo(dest, src, x, y);
  if (clip.Empty())
    return;
  const std::uint32_t t = std::uint32_t(std::clamp(opacity, 0, 255));
  // A pixel's own alpha scales the item's opacity; 255 leaves it as it is.
  std::array<std::uint32_t, 256> weight{};
  for (std::uint32_t a = 0; a < 256; ++a)
    weight[a] = (a * t + 127) / 255;
  const int pixels = clip.right - clip.left;
  for (int row = clip.top; row < clip.bottom; ++row) {
    std::uint8_t* d = dest.ScanLine(row) + std::ptrdiff_t(clip.left) * 3;
    const std::uint8_t* s = src.ScanLine(row - y) + std::ptrdiff_t(clip.left - x) * 3;
    const std::uint8_t* a =
        alpha + std::ptrdiff_t(row - y) * src.Width() + std::ptrdiff_t(clip.left - x);
    for (int c = 0; c < pixels; ++c, d += 3, s += 3) {
      const std::uint32_t w = weight[a[c]];
      const std::uint32_t keep = 256 - w;
      d[0] = std::uint8_t((d[0] * keep + s[0] * w) >> 8);
      d[1] = std::uint8_t((d[1] * keep + s[1] * w) >> 8);
      d[2] = std::uint8_t((d[2] * keep + s[2] * w) >> 8);
    }
  }
}

}  // namespace qiro
