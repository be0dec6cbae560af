/*
 * Fills a reusable 24-bit bitmap from a decoded picture, copying rows directly when the layouts
 * already match and otherwise converting through a cached scaling context; FrameBitmapReset frees
 * the bitmap and both contexts.
 */
#include "media/frame_bitmap.h"

#include <cstring>

#include "media/entry_points.h"

namespace qiro {

TFrameBitmap::~TFrameBitmap() {
  FrameBitmapReset(*this);
}

bool FrameToBitmap(TFrameBitmap& state, const TPicture& picture, AVPixelFormat sourceFormat,
                   int height, int width) {
  if (!state.bitmap)
    state.bitmap = std::make_unique<TBitmap24>();
  TBitmap24& bitmap = *state.bitmap;
  bitmap.SetSize(width, height);

  // Direct copying needs BGR24, even sides and equal row strides; width 642 gives a bitmap stride
  // of 1928, so a picture whose linesize is 1926 is converted.
  state.converted = sourceFormat != TFrameBitmap::kBitmapFormat || (width % 2) != 0 ||
                    (height % 2) != 0 || picture.linesize[0] != bitmap.Stride();
  if (state.converted) {
    // Straight into the bitmap: its rows are the conversion's destination.
    state.scale = lib::sws_getCachedContext(state.scale, width, height, sourceFormat, width, height,
                                            TFrameBitmap::kBitmapFormat, state.scaleFlags, nullptr,
                                            nullptr, nullptr);
    if (state.scale == nullptr)
      return false;
    std::uint8_t* planes[4] = {bitmap.Bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {bitmap.Stride(), 0, 0, 0};
    lib::sws_scale(state.scale, picture.data, picture.linesize, 0, height, planes, strides);
    return true;
  }
  const std::size_t rowBytes = std::size_t(width) * 3;
  // Only width * 3 bytes per row are copied; the bitmap's padding bytes keep whatever they held.
  for (int row = 0; row < height; ++row) {
    std::memcpy(bitmap.ScanLine(row), picture.data[0] + std::ptrdiff_t(row) * picture.linesize[0],
                rowBytes);
  }
  return true;
}

void FrameBitmapReset(TFrameBitmap& state) {
  state.bitmap.reset();
  // Also run by the destructor; afterwards every pointer is null, so a second call frees nothing.
  if (state.scale != nullptr)
    lib::sws_freeContext(state.scale);
  if (state.scaleBack != nullptr)
    lib::sws_freeContext(state.scaleBack);
  state.scale = nullptr;
  state.scaleBack = nullptr;
  state.converted = false;
}

}  // namespace qiro
