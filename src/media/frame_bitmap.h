#pragma once

#include <cstdint>
#include <memory>

#include "media/bitmap24.h"
#include "media/library_headers.h"

namespace qiro {

// Plane pointers and line sizes of a picture.
struct TPicture {
  std::uint8_t* data[4] = {};
  int linesize[4] = {};
};

// Turns decoded pictures into 24-bit bitmaps; one per user, reused for every frame so the
// bitmap and the scaling contexts are made once.
struct TFrameBitmap {
  TFrameBitmap() = default;
  TFrameBitmap(const TFrameBitmap&) = delete;
  TFrameBitmap& operator=(const TFrameBitmap&) = delete;
  ~TFrameBitmap();

  static constexpr AVPixelFormat kBitmapFormat = AV_PIX_FMT_BGR24;
  std::unique_ptr<TBitmap24> bitmap;
  // How colour is spread over the pixels when the picture has fewer colour samples. The engine's
  // hook takes each sample as it is, so that its way back (one mean per block) returns it.
  int scaleFlags = SWS_BICUBIC;
  bool converted = false;           // the last picture was converted, not copied row by row
  SwsContext* scale = nullptr;      // picture to bitmap
  SwsContext* scaleBack = nullptr;  // bitmap back to the picture (the frame hooks)
};

// Copies (or converts, when the format, an odd size or the line size demands it) the picture
// into state.bitmap. False only when no scaling context can be had; callers skip the frame.
bool FrameToBitmap(TFrameBitmap& state, const TPicture& picture, AVPixelFormat sourceFormat,
                   int height, int width);
void FrameBitmapReset(TFrameBitmap& state);

}  // namespace qiro
