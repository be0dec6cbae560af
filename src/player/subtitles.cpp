// The subtitle thread and the blending of bitmap subtitles into the pictures.
#include <chrono>
#include <thread>

#include "media/entry_points.h"
#include "player/player_core.h"

namespace qiro::player {
namespace {

// Studio-range conversion in 10-bit fixed point.
constexpr int kScaleBits = 10;
constexpr int Fix(double x) {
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

// The palette's A R G B words become A Y U V words.
void PaletteToYuva(AVSubtitleRect* rect) {
  auto* palette = reinterpret_cast<std::uint32_t*>(rect->data[1]);
  if (palette == nullptr)
    return;
  for (int i = 0; i < rect->nb_colors; ++i) {
    const std::uint32_t argb = palette[i];
    const int a = int(argb >> 24), r = int((argb >> 16) & 0xFF), g = int((argb >> 8) & 0xFF),
              b = int(argb & 0xFF);
    const int y = (Fix(0.25678822) * r + Fix(0.5041294) * g + Fix(0.09790588) * b + kHalf +
                   (16 << kScaleBits)) >>
                  kScaleBits;
    const int u =
        ((-Fix(0.14822651) * r - Fix(0.2909892) * g + Fix(0.4392157) * b + kHalf) >> kScaleBits) +
        128;
    const int v =
        ((Fix(0.4392157) * r - Fix(0.36779043) * g - Fix(0.07142525) * b + kHalf) >> kScaleBits) +
        128;
    palette[i] = PackYuva({std::uint8_t(y), std::uint8_t(u), std::uint8_t(v), std::uint8_t(a)});
  }
}

std::uint8_t Mix(int source, int destination, int alpha) {
  return std::uint8_t((source * alpha + destination * (255 - alpha) + 127) / 255);
}

void BlendRect(SDL_Overlay* overlay, const AVSubtitleRect* rect) {
  const auto* palette = reinterpret_cast<const std::uint32_t*>(rect->data[1]);
  if (palette == nullptr || rect->data[0] == nullptr)
    return;
  const int left = std::max(0, rect->x), top = std::max(0, rect->y);
  const int right = std::min(overlay->w, rect->x + rect->w);
  const int bottom = std::min(overlay->h, rect->y + rect->h);
  const auto colour = [&](int x, int y) {
    return UnpackYuva(palette[rect->data[0][(y - rect->y) * rect->linesize[0] + (x - rect->x)]]);
  };
  for (int y = top; y < bottom; ++y) {
    std::uint8_t* luma = overlay->pixels[0] + y * overlay->pitches[0];
    for (int x = left; x < right; ++x) {
      const TYuva c = colour(x, y);
      luma[x] = Mix(c.y, luma[x], c.a);
    }
  }
  // Chroma: each sample covers 2 × 2 pixels; their colours are averaged by their alpha.
  for (int cy = top / 2; cy * 2 < bottom; ++cy) {
    std::uint8_t* v = overlay->pixels[1] + cy * overlay->pitches[1];
    std::uint8_t* u = overlay->pixels[2] + cy * overlay->pitches[2];
    for (int cx = left / 2; cx * 2 < right; ++cx) {
      int alpha = 0, uSum = 0, vSum = 0;
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const int x = cx * 2 + dx, y = cy * 2 + dy;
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
      u[cx] = std::uint8_t((uSum + u[cx] * (full - alpha)) / full);
      v[cx] = std::uint8_t((vSum + v[cx] * (full - alpha)) / full);
    }
  }
}

}  // namespace

void FreeSubpicture(TSubPicture& subpicture) {
  lib::avsubtitle_free(&subpicture.sub);
}

void BlendSubtitles(TPlaybackState& state, TVideoPicture& picture) {
  TSdlLock lock(state.subpqMutex);
  if (state.subpqSize == 0)
    return;
  TSubPicture& current = state.subpq[state.subpqRindex];
  if (picture.pts < current.pts + double(current.sub.start_display_time) / 1000)
    return;
  lib::SDL_LockYUVOverlay(picture.overlay);
  for (unsigned i = 0; i < current.sub.num_rects; ++i)
    BlendRect(picture.overlay, current.sub.rects[i]);
  lib::SDL_UnlockYUVOverlay(picture.overlay);
}

void SubtitleThread(TPlaybackState& state) {
  TPacketPtr packet(lib::av_packet_alloc());
  AVCodecContext* codec = state.subtitleCodec.get();
  const AVRational timeBase = state.subtitleStream.load()->time_base;
  for (;;) {
    while (state.paused && !state.subtitleq.Aborted() && !state.ShowAfterSeek &&
           state.StepCount == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (state.subtitleq.Get(*packet, true) < 0)
      break;
    if (IsFlushPacket(*packet)) {
      lib::avcodec_flush_buffers(codec);
      continue;
    }
    {
      TSdlLock lock(state.subpqMutex);
      while (state.subpqSize >= kSubpictureSlots && !state.subtitleq.Aborted())
        state.subpqCond.Wait(state.subpqMutex);
    }
    if (state.subtitleq.Aborted()) {
      lib::av_packet_unref(packet.get());
      break;
    }
    TSubPicture& subpicture = state.subpq[state.subpqWindex];
    int got = 0;
    lib::avcodec_decode_subtitle2(codec, &subpicture.sub, &got, packet.get());
    if (got != 0 && subpicture.sub.format == 0) {
      subpicture.pts = packet->pts != AV_NOPTS_VALUE ? double(packet->pts) * av_q2d(timeBase) : 0;
      for (unsigned i = 0; i < subpicture.sub.num_rects; ++i)
        PaletteToYuva(subpicture.sub.rects[i]);
      state.subpqWindex = (state.subpqWindex + 1) % kSubpictureSlots;
      TSdlLock lock(state.subpqMutex);
      state.subpqSize += 1;
    } else if (got != 0) {
      FreeSubpicture(subpicture);
    }
    lib::av_packet_unref(packet.get());
  }
}

}  // namespace qiro::player
