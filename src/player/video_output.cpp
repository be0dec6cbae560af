// SDL bound to the application's window, the video surface, the overlays and what is drawn.
#include <cmath>
#include <cstdlib>
#include <string>

#include "media/entry_points.h"
#include "player/player_core.h"

namespace qiro::player {
namespace {

// Flags for every SDL_SetVideoMode call made in VideoOpen.
constexpr Uint32 kVideoModeFlags = SDL_HWSURFACE | SDL_ASYNCBLIT | SDL_RESIZABLE | SDL_HWACCEL;

// The display's own depth, unless it is too shallow for YUV overlays (SDL's dummy driver).
int ScreenDepth() {
  const SDL_VideoInfo* info = lib::SDL_GetVideoInfo();
  if (info != nullptr && info->vfmt != nullptr && info->vfmt->BitsPerPixel < 16)
    return 32;
  // A depth of 0 asks SDL_SetVideoMode for the display's current depth.
  return 0;
}

void DrawPicture(TPlaybackState& state) {
  // A non-negative shownSlot picks the slot to draw; otherwise the picture at the read index is
  // drawn.
  const int slot = state.shownSlot >= 0 ? int(state.shownSlot) : state.pictqRindex;
  // The slot lock keeps AllocPicture and QueuePicture from freeing or rewriting this overlay while
  // it is drawn.
  std::lock_guard slotLock(state.slotLock[slot]);
  TVideoPicture& picture = state.pictq[slot];
  if (picture.overlay == nullptr)
    return;
  if (state.subtitleStream != nullptr)
    BlendSubtitles(state, picture);
  const TDisplayRect place =
      DisplayRectangle(state.player.aspectRatio, picture.width, picture.height,
                       picture.sampleAspect, state.width, state.height);
  // The letterboxed place is offset by xleft and ytop, the origin of the drawing area on the
  // surface.
  SDL_Rect rect{Sint16(place.x + state.xleft), Sint16(place.y + state.ytop), Uint16(place.w),
                Uint16(place.h)};
  lib::SDL_DisplayYUVOverlay(picture.overlay, &rect);
}

int Modulo(int a, int b) {
  a %= b;
  // The % operator keeps the dividend's sign, so a negative result is moved up. For example,
  // Modulo(-3, 8) is 5.
  return a < 0 ? a + b : a;
}

// The start of the trace: a rising zero crossing, so that a steady tone stands still.
int WaveformStart(TPlaybackState& state, const std::vector<std::int16_t>& ring, int ringIndex) {
  const int channels = state.audioChannels;
  // The delay is counted in sample frames: bytes still unplayed over 2 × channels, minus the
  // frames played since the last callback. For example, 4096 bytes in stereo is 1024 frames; 10 ms
  // at 48000 Hz removes 480, leaving 544; adding 2 × 640 gives 1824.
  int delay = state.audioBytesLeft / (2 * channels);
  const std::int64_t lastCallback = state.player.lastCallbackTime;
  if (lastCallback != 0)
    delay -= int((lib::av_gettime() - lastCallback) * state.audioRate / 1000000);
  delay += 2 * state.width;
  delay = std::max(delay, state.width);
  int start = Modulo(ringIndex - delay * channels, kSampleRingSize);
  int best = INT32_MIN;
  const int origin = start;
  // Looks back over up to 1000 interleaved values for a point where samples 4 and 5 frames on
  // differ in sign (their XOR is negative). Among those points it keeps the one with the largest a
  // − d.
  for (int i = 0; i < 1000; i += channels) {
    const int index = Modulo(origin - i, kSampleRingSize);
    const int a = ring[std::size_t(index)];
    const int b = ring[std::size_t((index + 4 * channels) % kSampleRingSize)];
    const int c = ring[std::size_t((index + 5 * channels) % kSampleRingSize)];
    const int d = ring[std::size_t((index + 9 * channels) % kSampleRingSize)];
    const int score = a - d;
    if (best < score && (b ^ c) < 0) {
      best = score;
      start = index;
    }
  }
  return start;
}

void FillRect(SDL_Surface* screen, int x, int y, int w, int h, Uint32 colour) {
  SDL_Rect rect{Sint16(x), Sint16(y), Uint16(w), Uint16(h)};
  lib::SDL_FillRect(screen, &rect, colour);
}

void DrawWaveform(TPlaybackState& state) {
  SDL_Surface* screen = state.screen;
  const int channels = std::max(1, state.audioChannels);
  const int width = state.width, height = state.height;
  if (screen == nullptr || width <= 0 || height <= 0)
    return;
  int start = 0;
  {
    std::lock_guard lock(state.sampleRingLock);
    // While paused, the trigger point stays fixed so the trace does not move.
    if (!state.paused)
      state.lastTriggerIndex = WaveformStart(state, state.sampleRing, state.sampleRingIndex);
    start = state.lastTriggerIndex;
  }
  const Uint32 black = lib::SDL_MapRGB(screen->format, 0, 0, 0);
  const Uint32 white = lib::SDL_MapRGB(screen->format, 255, 255, 255);
  FillRect(screen, state.xleft, state.ytop, width, height, black);
  const int band = height / channels;
  // Each channel gets an equal band, and the peak reaches 9/20 of it. For example, height 240 in
  // stereo gives bands of 120 and an amplitude of 54.
  const int amplitude = band * 9 / 20;
  std::lock_guard lock(state.sampleRingLock);
  for (int channel = 0; channel < channels; ++channel) {
    // Samples are interleaved, so a channel starts at its own offset and steps by the channel
    // count.
    int index = (start + channel) % kSampleRingSize;
    const int centre = state.ytop + channel * band + band / 2;
    for (int x = 0; x < width; ++x) {
      int length = state.sampleRing[std::size_t(index)] * amplitude / 32768;
      int top = centre;
      // Positive samples draw downward from the band's centre, negative ones upward; each column
      // is a bar 1 pixel wide.
      if (length < 0) {
        length = -length;
        top = centre - length;
      }
      if (length > 0)
        FillRect(screen, state.xleft + x, top, 1, length, white);
      index = (index + channels) % kSampleRingSize;
    }
  }
  // One-pixel lines separate the channel bands.
  for (int channel = 1; channel < channels; ++channel)
    FillRect(screen, state.xleft, state.ytop + channel * band, width, 1, white);
  lib::SDL_UpdateRect(screen, state.xleft, state.ytop, width, height);
}

}  // namespace

TDisplayRect DisplayRectangle(float aspectRatio, int pictureWidth, int pictureHeight,
                              AVRational sampleAspect, int surfaceWidth, int surfaceHeight) {
  double aspect = 0;
  // A non-negative aspectRatio is used as given, or, when 0, is derived from the picture. For
  // example, 720 × 576 with a sample aspect of 16/15 gives 1.333. A negative value fills the whole
  // surface, unless the surface has no size yet.
  if (aspectRatio >= 0 || surfaceWidth <= 0 || surfaceHeight <= 0) {
    aspect = aspectRatio;
    if (aspect <= 0) {
      double sample = sampleAspect.num != 0 && sampleAspect.den != 0 ? av_q2d(sampleAspect) : 0;
      if (sample <= 0)
        sample = 1;
      aspect = pictureHeight > 0 ? pictureWidth * sample / pictureHeight : 1;
    }
  } else {
    aspect = double(surfaceWidth) / surfaceHeight;
  }
  TDisplayRect rect;
  rect.h = surfaceHeight;
  // Fits the height first, then the width if the picture is too wide; & ~1 rounds down to an even
  // size. For example, a 1280 × 720 surface at 1.333 gives 960 × 720 at x = 160.
  rect.w = int(std::lrint(rect.h * aspect)) & ~1;
  if (rect.w > surfaceWidth) {
    rect.w = surfaceWidth;
    rect.h = int(std::lrint(rect.w / aspect)) & ~1;
  }
  rect.x = (surfaceWidth - rect.w) / 2;
  rect.y = (surfaceHeight - rect.h) / 2;
  return rect;
}

int BindSDLToWindow(TPlayerShared& player, unsigned long window) {
  // SDL 1.2 reads SDL_WINDOWID at SDL_Init and then draws into that existing window instead of
  // making its own.
  if (window != 0)
    setenv("SDL_WINDOWID", std::to_string(window).c_str(), 1);
  int result = lib::SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO);
  if (result < 0) {
    // No sound device: the pictures still play.
    player.Log(llWarning, std::string("SDL audio: ") + lib::SDL_GetError());
    // If the first SDL_Init fails, it is tried again without audio, so the pictures still play.
    result = lib::SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO);
  }
  player.hostWindow = window != 0;
  if (window == 0)
    return result;
  char name[64];
  if (lib::SDL_AudioDriverName(name, sizeof name) != nullptr)
    player.LogFmt(llDebug, "using audio driver: %s", name);
  if (lib::SDL_VideoDriverName(name, sizeof name) != nullptr)
    player.LogFmt(llDebug, "using video driver: %s", name);
  unsetenv("SDL_WINDOWID");
  return result;
}

int VideoOpen(TPlaybackState& state, bool forced) {
  TPlayerShared& player = state.player;
  int width = 640, height = 480;
  // The size comes from the host-set screen size first, then the even picture size, and 640 × 480
  // otherwise.
  if (player.screenWidth > 0) {
    width = player.screenWidth;
    height = player.screenHeight;
  } else if (state.outWidth > 0) {
    width = state.outWidth & ~1;
    height = state.outHeight & ~1;
  }
  // The mode is kept when the size is unchanged, unless forced.
  if (!forced && state.screen != nullptr && state.width == width && state.height == height)
    return 0;
  SDL_Surface* screen = lib::SDL_SetVideoMode(width, height, ScreenDepth(), kVideoModeFlags);
  if (screen == nullptr) {
    player.Log(llError, "SDL: could not set video mode.");
    return -1;
  }
  if (!player.hostWindow)
    lib::SDL_WM_SetCaption("Player", "Player");
  state.screen = screen;
  // The size is taken from the surface SDL actually returned, not the size asked for.
  state.width = screen->w;
  state.height = screen->h;
  // Letterbox bars stay black.
  lib::SDL_FillRect(screen, nullptr, lib::SDL_MapRGB(screen->format, 0, 0, 0));
  lib::SDL_UpdateRect(screen, 0, 0, 0, 0);
  return 0;
}

void AllocPicture(TPlaybackState& state) {
  const int slot = state.pictqWindex;
  TVideoPicture& picture = state.pictq[slot];
  {
    std::lock_guard slotLock(state.slotLock[slot]);
    if (picture.overlay != nullptr)
      lib::SDL_FreeYUVOverlay(picture.overlay);
    picture.overlay = nullptr;
    if (state.screen == nullptr)
      VideoOpen(state, false);
    picture.width = state.outWidth & ~1;
    // Kept even, since 4:2:0 chroma covers 2 × 2 pixels.
    picture.height = state.outHeight & ~1;
    if (state.screen != nullptr)
      picture.overlay =
          lib::SDL_CreateYUVOverlay(picture.width, picture.height, SDL_YV12_OVERLAY, state.screen);
    if (picture.overlay == nullptr)
      state.player.Log(llError, std::string("SDL: could not create the picture overlay: ") +
                                    lib::SDL_GetError());
  }
  TSdlLock lock(state.pictqMutex);
  // Set and signalled even when no overlay could be made, so the waiting QueuePicture wakes, finds
  // the overlay null, and skips the picture.
  picture.allocated = true;
  state.pictqCond.Signal();
}

void FreePictures(TPlaybackState& state) {
  for (int slot = 0; slot < kPictureSlots; ++slot) {
    std::lock_guard slotLock(state.slotLock[slot]);
    if (state.pictq[slot].overlay != nullptr)
      lib::SDL_FreeYUVOverlay(state.pictq[slot].overlay);
    state.pictq[slot].overlay = nullptr;
  }
  // The subtitle slots are freed along with the picture overlays.
  for (TSubPicture& subpicture : state.subpq)
    FreeSubpicture(subpicture);
}

void ClearSurface(TPlaybackState& state) {
  SDL_Surface* screen = state.screen;
  if (screen == nullptr || state.player.disableDisplay)
    return;
  lib::SDL_FillRect(screen, nullptr, lib::SDL_MapRGB(screen->format, 0, 0, 0));
  lib::SDL_UpdateRect(screen, 0, 0, 0, 0);
}

void VideoDisplay(TPlaybackState& state) {
  if (state.player.disableDisplay)
    return;
  if (state.screen == nullptr)
    VideoOpen(state, false);
  if (state.screen == nullptr)
    return;
  // With an audio stream, showMode 1 draws the waveform in place of the video picture.
  if (state.audioStream != nullptr && state.showMode == 1)
    DrawWaveform(state);
  else if (state.videoStream != nullptr)
    DrawPicture(state);
}

}  // namespace qiro::player
