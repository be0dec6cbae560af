#include "media/frame_bitmap.h"

#include <algorithm>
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

  const bool convert = sourceFormat != state.destinationFormat || (width % 2) != 0 ||
                       (height % 2) != 0 || picture.linesize[0] != bitmap.Stride();
  const TPicture* source = &picture;
  if (convert) {
    // Aligned to 4 so that the converted rows have the bitmap's stride.
    const int size = lib::av_image_get_buffer_size(state.destinationFormat, width, height, 4);
    if (size < 0)
      return false;
    if (state.buffer == nullptr || state.bufferSize < size) {
      lib::av_free(state.buffer);
      state.buffer = static_cast<std::uint8_t*>(lib::av_malloc(std::size_t(size)));
      state.bufferSize = state.buffer != nullptr ? size : 0;
      if (state.buffer == nullptr)
        return false;
    }
    lib::av_image_fill_arrays(state.destination.data, state.destination.linesize, state.buffer,
                              state.destinationFormat, width, height, 4);
    state.scale =
        lib::sws_getCachedContext(state.scale, width, height, sourceFormat, width, height,
                                  state.destinationFormat, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (state.scale == nullptr)
      return false;
    lib::sws_scale(state.scale, picture.data, picture.linesize, 0, height, state.destination.data,
                   state.destination.linesize);
    source = &state.destination;
  }
  state.copied = *source;
  const std::size_t rowBytes =
      std::min<std::size_t>(std::size_t(width) * 3, std::size_t(std::max(source->linesize[0], 0)));
  for (int row = 0; row < height; ++row) {
    std::memcpy(bitmap.ScanLine(row), source->data[0] + std::ptrdiff_t(row) * source->linesize[0],
                rowBytes);
  }
  return true;
}

void FrameBitmapReset(TFrameBitmap& state) {
  state.bitmap.reset();
  if (state.buffer != nullptr)
    lib::av_free(state.buffer);
  state.buffer = nullptr;
  if (state.scale != nullptr)
    lib::sws_freeContext(state.scale);
  if (state.scaleBack != nullptr)
    lib::sws_freeContext(state.scaleBack);
  state.scale = nullptr;
  state.scaleBack = nullptr;
  state.destinationFormat = AV_PIX_FMT_BGR24;
  state.bufferSize = 0;
  state.destination = TPicture{};
  state.copied = TPicture{};
}

}  // namespace qiro
