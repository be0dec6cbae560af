// The subtitle thread, and the subtitles blended into the pictures they belong to.
#include <chrono>
#include <thread>

#include "media/entry_points.h"
#include "player/player_core.h"
#include "player/subtitle_blend.h"

namespace qiro::player {

// Releases the decoded subtitle's data; the thread below calls it for a decoded subtitle it does
// not keep, and FreePictures calls it for every slot.
void FreeSubpicture(TSubPicture& subpicture) {
  lib::avsubtitle_free(&subpicture.sub);
}

void BlendSubtitles(TPlaybackState& state, TVideoPicture& picture) {
  TSdlLock lock(state.subpqMutex);
  if (state.subpqSize == 0)
    return;
  TSubPicture& current = state.subpq[state.subpqRindex];
  // Nothing is drawn before the picture reaches the subtitle's start, which is pts in seconds plus
  // start_display_time in milliseconds. For example, pts 12.0 with 1500 ms starts at 13.5 s. Only
  // the subtitle at the read index is looked at.
  if (picture.pts < current.pts + double(current.sub.start_display_time) / 1000)
    return;
  SDL_Overlay* overlay = picture.overlay;
  lib::SDL_LockYUVOverlay(overlay);
  // A YV12 overlay keeps V in plane 1 and U in plane 2, so planes 2 and 1 fill the u and v fields.
  const TYuvPlanes planes{overlay->pixels[0],  overlay->pixels[2],  overlay->pixels[1],
                          overlay->pitches[0], overlay->pitches[2], overlay->pitches[1],
                          overlay->w,          overlay->h};
  for (unsigned i = 0; i < current.sub.num_rects; ++i)
    BlendRect(planes, current.sub.rects[i]);
  lib::SDL_UnlockYUVOverlay(picture.overlay);
}

void SubtitleThread(TPlaybackState& state) {
  TPacketPtr packet(lib::av_packet_alloc());
  AVCodecContext* codec = state.subtitleCodec.get();
  const AVRational timeBase = state.subtitleStream.load()->time_base;
  for (;;) {
    // Waits while paused, unless the queue is aborted, a picture must be shown after a seek, or a
    // step is pending.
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
      // Blocks while every slot is full; the wait ends only once the size drops below
      // kSubpictureSlots or the queue is aborted.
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
    // Only format 0 subtitles are kept. Any other decoded subtitle is freed at once, and the write
    // index stays where it is.
    if (got != 0 && subpicture.sub.format == 0) {
      // A packet without a pts gets time 0.
      subpicture.pts = packet->pts != AV_NOPTS_VALUE ? double(packet->pts) * av_q2d(timeBase) : 0;
      for (unsigned i = 0; i < subpicture.sub.num_rects; ++i)
        PaletteToYuva(subpicture.sub.rects[i]);
      state.subpqWindex = (state.subpqWindex + 1) % kSubpictureSlots;
      TSdlLock lock(state.subpqMutex);
      // The size grows under the mutex after the slot is filled, and this is what makes the slot
      // visible to BlendSubtitles.
      state.subpqSize += 1;
    } else if (got != 0) {
      FreeSubpicture(subpicture);
    }
    lib::av_packet_unref(packet.get());
  }
}

}  // namespace qiro::player
