// The application's frame hook, and the current picture as a bitmap.
#include <algorithm>
#include <cmath>
#include <exception>

#include "media/entry_points.h"
#include "player/hook_output.h"
#include "player/player_core.h"
#include "player/video_filter.h"

namespace qiro::player {

// Converts the frame to a 24-bit bitmap, lets the application's hook draw on it, then scales the
// result back into the overlay of slot `slot`, so the hook's changes are what gets shown.
void RunHook(TPlaybackState& state, const AVFrame* frame, int slot, double pts) {
  TPlayerShared& player = state.player;
  if (!player.hook)
    return;
  THookEvent handler;
  {
    // Copied under handlerMutex so the handler can be replaced while this call runs.
    std::lock_guard lock(player.handlerMutex);
    handler = player.onHook;
  }
  if (!handler)
    return;
  TVideoPicture& picture = state.pictq[slot];
  const int width = picture.width, height = picture.height;
  // The hook converter is shared, so its lock is held through conversion, the call and the scale
  // back.
  std::lock_guard converterLock(player.hookConverterLock);
  TFrameBitmap& converter = player.hookConverter;
  TPicture source;
  for (int i = 0; i < 4; ++i) {
    source.data[i] = frame->data[i];
    source.linesize[i] = frame->linesize[i];
  }
  if (!FrameToBitmap(converter, source, AVPixelFormat(frame->format), height, width)) {
    player.Log(llError, "Cannot initialize the toRGB conversion context");
    return;
  }
  TBitmap24& bitmap = *converter.bitmap;
  {
    std::lock_guard canvas(bitmap.CanvasLock());
    try {
      // The time is the pts in microseconds from the start: a pts of 2.5 s with StartTimeUs 500000
      // gives 2000000.
      handler(player.owner, bitmap, std::llround(pts * 1000000) - state.StartTimeUs);
    } catch (const std::exception& error) {
      player.Log(llError, std::string("Error occurs OnHook: ") + error.what());
      // After an exception the overlay keeps the decoded picture, and the bitmap is not copied
      // back.
      return;
    } catch (...) {
      player.Log(llError, "Error occurs OnHook: unknown exception");
      return;
    }
  }
  converter.scaleBack = lib::sws_getCachedContext(
      converter.scaleBack, width, height, TFrameBitmap::kBitmapFormat, width, height,
      AV_PIX_FMT_YUV420P, kScalerFlags, nullptr, nullptr, nullptr);
  if (converter.scaleBack == nullptr) {
    player.Log(llError, "Cannot initialize the fromRGB conversion context");
    return;
  }
  SDL_Overlay* overlay = picture.overlay;
  lib::SDL_LockYUVOverlay(overlay);
  const std::uint8_t* from[4] = {bitmap.Bits(), nullptr, nullptr, nullptr};
  const int fromStrides[4] = {bitmap.Stride(), 0, 0, 0};
  // The overlay's planes are stored Y, V, U, so the scaler's second (U) and third (V) planes map
  // to indices 2 and 1.
  std::uint8_t* to[4] = {overlay->pixels[0], overlay->pixels[2], overlay->pixels[1], nullptr};
  const int toStrides[4] = {overlay->pitches[0], overlay->pitches[2], overlay->pitches[1], 0};
  lib::sws_scale(converter.scaleBack, from, fromStrides, 0, height, to, toStrides);
  lib::SDL_UnlockYUVOverlay(overlay);
}

// The bitmap is created once and then reused, so each call overwrites the bitmap returned by the
// last one.
TBitmap24& TakeCurrentFrame(TPlayerShared& player, std::int64_t& pts) {
  TFrameBitmap& converter = player.snapshotConverter;
  if (!converter.bitmap)
    converter.bitmap = std::make_unique<TBitmap24>();
  TBitmap24& bitmap = *converter.bitmap;
  pts = -1;
  std::lock_guard lock(player.playerLock);
  TPlaybackState* state = player.state;
  if (state == nullptr || state->videoStream == nullptr) {
    bitmap.SetSize(0, 0);
    return bitmap;
  }
  // Prefers the slot on screen; before anything has been shown, it uses the next slot to be read.
  const int slot = state->shownSlot >= 0 ? int(state->shownSlot) : state->pictqRindex;
  // Held so that the slot's picture is not replaced while it is copied.
  std::lock_guard slotLock(state->slotLock[slot]);
  const TVideoPicture& picture = state->pictq[slot];
  int width = picture.width, height = picture.height;
  if (picture.overlay == nullptr) {
    // No picture yet: black at the size the pictures will have (a turned video upright).
    const AVCodecContext* codec = state->videoCodec.get();
    const bool turned = StreamRotation(state->videoStream) % 180 != 0;
    width = std::max(0, turned ? codec->height : codec->width);
    height = std::max(0, turned ? codec->width : codec->height);
  }
  bitmap.SetSize(width, height);
  // Black first, so the case with no picture returns a black bitmap of the expected size.
  std::fill(bitmap.Bits(), bitmap.Bits() + std::size_t(bitmap.Stride()) * height, 0);
  pts = std::llround(picture.pts * 1000000) - state->StartTimeUs;
  if (picture.overlay == nullptr)
    return bitmap;
  SDL_Overlay* overlay = picture.overlay;
  lib::SDL_LockYUVOverlay(overlay);
  TPicture source;
  source.data[0] = overlay->pixels[0];
  source.data[1] = overlay->pixels[2];
  source.data[2] = overlay->pixels[1];
  source.linesize[0] = overlay->pitches[0];
  source.linesize[1] = overlay->pitches[2];
  source.linesize[2] = overlay->pitches[1];
  // When conversion fails, the bitmap becomes 0 × 0 but pts keeps its value.
  if (!FrameToBitmap(converter, source, AV_PIX_FMT_YUV420P, picture.height, picture.width))
    bitmap.SetSize(0, 0);
  lib::SDL_UnlockYUVOverlay(overlay);
  return bitmap;
}

}  // namespace qiro::player
