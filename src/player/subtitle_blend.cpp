/*
 * Converts a subtitle rectangle's palette from ARGB to studio-range YUV with alpha, in place, and
 * blends its paletted pixels into a picture's Y, U and V planes. PaletteToYuva must run on a rect
 * before BlendRect, which reads the palette back as packed Y, U, V and alpha.
 */
#include "player/subtitle_blend.h"

#include <algorithm>

namespace qiro::player {
namespace {

// Studio-range conversion in 10-bit fixed point.
constexpr int kScaleBits = 10;
constexpr int Fix(double x) {
  // Rounds to the nearest 1/1024: Fix(0.25678822) is 263.
  return int(x * (1 << kScaleBits) + 0.5);
}
constexpr int kHalf = 1 << (kScaleBits - 1);

struct TYuva {
  std::uint8_t y, u, v, a;
};

std::uint32_t PackYuva(TYuva c) {
  return std::uint32_t(c.a) << 24 | std::uint32_t(c.y) << 16 | std::uint32_t(c.u) << 8 | c.v;
}
TYuva UnpackYuva(std::uint32_t value) {
  return {std::uint8_t(value >> 16), std::uint8_t(value >> 8), std::uint8_t(value),
          std::uint8_t(value >> 24)};
}

}  // namespace

void PaletteToYuva(AVSubtitleRect* rect) {
  auto* palette = reinterpret_cast<std::uint32_t*>(rect->data[1]);
  if (palette == nullptr)
    return;
  for (int i = 0; i < rect->nb_colors; ++i) {
    const std::uint32_t argb = palette[i];
    const int a = int(argb >> 24), r = int((argb >> 16) & 0xFF), g = int((argb >> 8) & 0xFF),
              b = int(argb & 0xFF);
    // White gives ((263 + 516 + 100) × 255 + 512 + 16384) >> 10 = 235; black gives 16.
    const int y = (Fix(0.25678822) * r + Fix(0.5041294) * g + Fix(0.09790588) * b + kHalf +
                   (16 << kScaleBits)) >>
                  kScaleBits;
    const int u =
        ((-Fix(0.14822651) * r - Fix(0.2909892) * g + Fix(0.4392157) * b + kHalf) >> kScaleBits) +
        128;
    const int v =
        ((Fix(0.4392157) * r - Fix(0.36779043) * g - Fix(0.07142525) * b + kHalf) >> kScaleBits) +
        128;
    // The palette is rewritten in place, so each rect is converted once.
    palette[i] = PackYuva({std::uint8_t(y), std::uint8_t(u), std::uint8_t(v), std::uint8_t(a)});
  }
}

namespace {

std::uint8_t Mix(int source, int destination, int alpha) {
  // Rounded blend by alpha 0–255: source 200 over 100 at alpha 128 gives 150.
  return std::uint8_t((source * alpha + destination * (255 - alpha) + 127) / 255);
}

}  // namespace

void BlendRect(const TYuvPlanes& picture, const AVSubtitleRect* rect) {
  const auto* palette = reinterpret_cast<const std::uint32_t*>(rect->data[1]);
  if (palette == nullptr || rect->data[0] == nullptr)
    return;
  // The rect is clipped to the picture, while colour indexes the bitmap from the rect's own
  // origin.
  const int left = std::max(0, rect->x), top = std::max(0, rect->y);
  const int right = std::min(picture.width, rect->x + rect->w);
  const int bottom = std::min(picture.height, rect->y + rect->h);
  const auto colour = [&](int x, int y) {
    return UnpackYuva(palette[rect->data[0][(y - rect->y) * rect->linesize[0] + (x - rect->x)]]);
  };
  for (int y = top; y < bottom; ++y) {
    std::uint8_t* luma = picture.y + y * picture.yPitch;
    for (int x = left; x < right; ++x) {
      const TYuva c = colour(x, y);
      luma[x] = Mix(c.y, luma[x], c.a);
    }
  }
  // Chroma: each sample covers 2 × 2 pixels; their colours are averaged by their alpha.
  for (int cy = top / 2; cy * 2 < bottom; ++cy) {
    std::uint8_t* u = picture.u + cy * picture.uPitch;
    std::uint8_t* v = picture.v + cy * picture.vPitch;
    for (int cx = left / 2; cx * 2 < right; ++cx) {
      int alpha = 0, uSum = 0, vSum = 0;
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const int x = cx * 2 + dx, y = cy * 2 + dy;
          // Pixels outside the clipped rect count as transparent.
          if (x < left || x >= right || y < top || y >= bottom)
            continue;
          const TYuva c = colour(x, y);
          alpha += c.a;
          uSum += c.u * c.a;
          vSum += c.v * c.a;
        }
      }
      if (alpha == 0)
        continue;
      const int full = 4 * 255;
      // full is four opaque pixels: four covered at alpha 255 replace the sample with their
      // average, and two leave half of the old value.
      u[cx] = std::uint8_t((uSum + u[cx] * (full - alpha)) / full);
      v[cx] = std::uint8_t((vSum + v[cx] * (full - alpha)) / full);
    }
  }
}

}  // namespace qiro::player
