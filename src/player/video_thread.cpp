// The video decoding thread: packets to pictures in the picture queue, each with its display
// time.
#include <chrono>
#include <cmath>
#include <thread>

#include "media/entry_points.h"
#include "player/player_core.h"
#include "player/video_filter.h"

namespace qiro::player {
namespace {

void IdleWhilePaused(TPlaybackState& state) {
  while (state.paused && !state.videoq.Aborted() && !state.ShowAfterSeek && state.StepCount == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// After a seek: the decoder starts afresh and the pictures still queued go unseen.
void FlushVideo(TPlaybackState& state) {
  lib::avcodec_flush_buffers(state.videoCodec.get());
  {
    TSdlLock lock(state.pictqMutex);
    for (TVideoPicture& picture : state.pictq)
      picture.target = 0;
    while (state.pictqSize > 0 && !state.videoq.Aborted())
      state.pictqCond.Wait(state.pictqMutex);
    state.videoCurrentPos = -1;
    state.frameLastPts = NAN;
    state.frameLastDelay = 0;
    state.frameTimer = NowSeconds();
    state.skipRatio = 1;
    state.skipCounter = 0;
  }
  state.lastPtsForFaults = INT64_MIN;
  state.lastDtsForFaults = INT64_MIN;
  state.FlushSeen = true;
}

// The presentation time of a decoded picture, in the stream's time base: the decoder's
// reordered value unless it has proved less reliable than the packets' decoding times.
std::int64_t ChoosePts(TPlaybackState& state, const AVFrame* frame) {
  const std::int64_t reordered = frame->pts;
  const std::int64_t dts = frame->pkt_dts;
  if (dts != AV_NOPTS_VALUE) {
    state.faultyDts += dts <= state.lastDtsForFaults;
    state.lastDtsForFaults = dts;
  }
  if (reordered != AV_NOPTS_VALUE) {
    state.faultyPts += reordered <= state.lastPtsForFaults;
    state.lastPtsForFaults = reordered;
  }
  if (reordered != AV_NOPTS_VALUE && (state.faultyPts <= state.faultyDts || dts == AV_NOPTS_VALUE))
    return reordered;
  return dts;
}

// Frames are skipped by the adaptive ratio while the display falls behind.
bool KeepFrame(TPlaybackState& state) {
  TSdlLock lock(state.pictqMutex);
  state.skipCounter += 1;
  if (state.skipCounter >= state.skipRatio) {
    state.skipCounter -= std::max(1.0f, state.skipRatio);
    return true;
  }
  return false;
}

// 1: `frame` holds a picture to show; 0: nothing this time; -1: the queue was aborted.
int GetVideoFrame(TPlaybackState& state, AVFrame* frame, AVPacket* packet) {
  AVCodecContext* codec = state.videoCodec.get();
  const int received = lib::avcodec_receive_frame(codec, frame);
  if (received == 0) {
    frame->pts = ChoosePts(state, frame);
    if (KeepFrame(state))
      return 1;
    lib::av_frame_unref(frame);
    return 0;
  }
  if (state.videoq.Get(*packet, true) < 0)
    return -1;
  if (IsFlushPacket(*packet)) {
    FlushVideo(state);
    return 0;
  }
  if (packet->data == nullptr && packet->size == 0) {
    lib::avcodec_send_packet(codec, nullptr);  // give out what the decoder holds
    if (!state.EndStateRaised)
      ReportPosition(state.player, state);
    return 0;
  }
  // The decoder has given out every picture before a packet is taken, so it accepts this one;
  // a packet it cannot decode is dropped.
  lib::avcodec_send_packet(codec, packet);
  lib::av_packet_unref(packet);
  return 0;
}

// Copies a picture into the overlay of the slot being written and queues it.
int QueuePicture(TPlaybackState& state, AVFrame* frame, double pts, bool seenWhilePaused,
                 bool firstAfterSeek) {
  {
    TSdlLock lock(state.pictqMutex);
    if (state.pictqSize >= kPictureQueueSize && !state.refreshPending)
      state.skipRatio = std::max(state.skipRatio * 0.95f, 0.95f);
    while (state.pictqSize >= kPictureQueueSize && !state.videoq.Aborted())
      state.pictqCond.Wait(state.pictqMutex);
  }
  if (state.videoq.Aborted())
    return -1;
  const int slot = state.pictqWindex;
  TVideoPicture& picture = state.pictq[slot];
  const int width = frame->width & ~1, height = frame->height & ~1;
  if (picture.overlay == nullptr || picture.width != width || picture.height != height) {
    state.outWidth = width;
    state.outHeight = height;
    {
      TSdlLock lock(state.pictqMutex);
      picture.allocated = false;
    }
    PushEvent(kAllocEvent, &state);
    TSdlLock lock(state.pictqMutex);
    while (!picture.allocated && !state.videoq.Aborted())
      state.pictqCond.Wait(state.pictqMutex);
  }
  if (state.videoq.Aborted())
    return -1;
  if (picture.overlay == nullptr)
    return 0;  // no overlay could be made; the picture is skipped

  {
    std::lock_guard slotLock(state.slotLock[slot]);
    SDL_Overlay* overlay = picture.overlay;
    lib::SDL_LockYUVOverlay(overlay);
    std::uint8_t* planes[4] = {overlay->pixels[0], overlay->pixels[2], overlay->pixels[1], nullptr};
    int pitches[4] = {overlay->pitches[0], overlay->pitches[2], overlay->pitches[1], 0};
    lib::av_image_copy(planes, pitches, const_cast<const std::uint8_t**>(frame->data),
                       frame->linesize, AV_PIX_FMT_YUV420P, width, height);
    lib::SDL_UnlockYUVOverlay(overlay);
    RunHook(state, frame, slot, pts);
    picture.pts = pts;
    picture.pos = frame->pkt_pos;
    picture.sampleAspect = frame->sample_aspect_ratio;
    picture.showWhilePaused = seenWhilePaused && state.paused;
    picture.firstAfterSeek = firstAfterSeek;
  }
  state.pictqWindex = (slot + 1) % kPictureSlots;
  TSdlLock lock(state.pictqMutex);
  picture.target = ComputeTargetTime(state, pts);
  state.pictqSize += 1;
  return 0;
}

// The picture's time in seconds; advances the clock of the next expected picture. A picture
// without a time takes that clock (a time of 0 is the start of the file, not a missing time).
double PictureTime(TPlaybackState& state, const AVFrame* frame, AVRational timeBase) {
  double pts = 0;
  if (frame->pts == AV_NOPTS_VALUE) {
    pts = state.videoClock;
  } else {
    pts = double(frame->pts) * av_q2d(timeBase);
    state.videoClock = pts;
  }
  const AVStream* stream = state.videoStream;
  AVRational rate = stream->avg_frame_rate.num != 0 ? stream->avg_frame_rate : stream->r_frame_rate;
  double frameDelay = rate.num != 0 && rate.den != 0 ? av_q2d(av_inv_q(rate)) : 0.04;
  frameDelay += frame->repeat_pict * (frameDelay * 0.5);
  state.videoClock = state.videoClock + frameDelay;
  return pts;
}

void AfterPicture(TPlaybackState& state) {
  TPlayerShared& player = state.player;
  player.frameEvent.Set();
  state.EndStateRaised = false;
  if (!state.seekRequest)
    player.seeking = false;
  const int step = state.StepCount;
  if (step > 1) {
    state.StepCount = 0;
    RaiseState(player, psPause);
  } else if (step == 1) {
    state.StepCount = 2;
  }
}

}  // namespace

void VideoThread(TPlaybackState& state) {
  TFramePtr decoded(lib::av_frame_alloc());
  TFramePtr filtered(lib::av_frame_alloc());
  TPacketPtr packet(lib::av_packet_alloc());
  TVideoFilter filter;
  AVStream* stream = state.videoStream;
  const int rotation = StreamRotation(stream);
  for (;;) {
    IdleWhilePaused(state);
    if (state.videoq.Aborted())
      break;
    const bool seenWhilePaused = state.ShowAfterSeek || state.StepCount != 0;
    const int got = GetVideoFrame(state, decoded.get(), packet.get());
    if (got < 0)
      break;
    if (got == 0)
      continue;
    if (!filter.Fits(decoded.get())) {
      if (filter.Built())
        state.player.Log(llError, "Picture properties changed.");
      if (!filter.Build(decoded.get(), stream->time_base, rotation, kScalerFlags)) {
        state.player.Log(llError, "Cannot build the video filter chain");
        break;
      }
    }
    if (filter.Push(decoded.get()) < 0)
      break;
    int pulled = 0;
    while ((pulled = filter.Pull(filtered.get())) == 0) {
      const bool firstAfterSeek = state.SeekDone && state.FlushSeen;
      if (firstAfterSeek) {
        state.SeekDone = false;
        state.ShowAfterSeek = false;
      }
      const double pts = PictureTime(state, filtered.get(), filter.OutputTimeBase());
      const int queued = QueuePicture(state, filtered.get(), pts, seenWhilePaused, firstAfterSeek);
      lib::av_frame_unref(filtered.get());
      if (queued < 0)
        return;
      AfterPicture(state);
    }
    if (pulled != AVERROR(EAGAIN) && pulled != AVERROR_EOF)
      break;
  }
}

}  // namespace qiro::player
