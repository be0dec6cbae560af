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
// buffer and the scaling context are made once.
struct TFrameBitmap {
  TFrameBitmap() = default;
  TFrameBitmap(const TFrameBitmap&) = delete;
  TFrameBitmap& operator=(const TFrameBitmap&) = delete;
  ~TFrameBitmap();

  AVPixelFormat destinationFormat = AV_PIX_FMT_BGR24;
  std::unique_ptr<TBitmap24> bitmap;
  std::uint8_t* buffer = nullptr;  // av_malloc'd conversion buffer
  int bufferSize = 0;
  TPicture destination;             // laid over the buffer
  TPicture copied;                  // the picture last copied into the bitmap
  SwsContext* scale = nullptr;      // picture to bitmap
  SwsContext* scaleBack = nullptr;  // bitmap back to the picture (the player's hook)
};

// Copies (or converts, when the format, an odd size or the line size demands it) the picture
// into state.bitmap. False only when no scaling context can be had; callers skip the frame.
bool FrameToBitmap(TFrameBitmap& state, const TPicture& picture, AVPixelFormat sourceFormat,
                   int height, int width);
void FrameBitmapReset(TFrameBitmap& state);

}  // namespace qiro
