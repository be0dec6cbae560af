// The refresh on the event loop: shows each queued picture when its time has come and drops
// the pictures that come too late.
#include "player/player_core.h"

namespace qiro::player {
namespace {

// Frees the subpictures whose time is over.
void ExpireSubtitles(TPlaybackState& state) {
  // With subtitleClean set every slot is freed; otherwise only the front one, once the video clock
  // passes its end (pts 10 s with end_display_time 2500 ms ends after 12.5 s) or the next one's
  // start.
  TSdlLock lock(state.subpqMutex);
  if (state.subtitleClean) {
    while (state.subpqSize > 0) {
      FreeSubpicture(state.subpq[state.subpqRindex]);
      state.subpqRindex = (state.subpqRindex + 1) % kSubpictureSlots;
      state.subpqSize -= 1;
    }
    state.subtitleClean = false;
    state.subpqCond.Signal();
    return;
  }
  if (state.subpqSize == 0)
    return;
  TSubPicture& current = state.subpq[state.subpqRindex];
  const TSubPicture* next =
      state.subpqSize > 1 ? &state.subpq[(state.subpqRindex + 1) % kSubpictureSlots] : nullptr;
  const double now = state.videoCurrentPts;
  if (now > current.pts + double(current.sub.end_display_time) / 1000 ||
      (next != nullptr && now > next->pts + double(next->sub.start_display_time) / 1000)) {
    FreeSubpicture(current);
    state.subpqRindex = (state.subpqRindex + 1) % kSubpictureSlots;
    state.subpqSize -= 1;
    state.subpqCond.Signal();
  }
}

// Advances the read position past the slot just shown or dropped.
void NextPicture(TPlaybackState& state) {
  // Runs with pictqMutex held; the signal lets the video thread fill the freed slot.
  state.pictqRindex = (state.pictqRindex + 1) % kPictureSlots;
  state.pictqSize -= 1;
  state.pictqCond.Signal();
}

}  // namespace

void VideoRefresh(TPlaybackState& state, bool forced) {
  // Without video, the audio display and position report run on every refresh.
  if (state.videoStream == nullptr) {
    if (state.audioStream == nullptr)
      return;
    VideoDisplay(state);
    ReportPosition(state.player, state);
    return;
  }
  bool dropped = false;
  for (;;) {
    state.pictqMutex.Lock();
    const int size = state.pictqSize;
    TVideoPicture& picture = state.pictq[state.pictqRindex];
    // While paused only the pictures asked for (after a seek, or a step) are shown.
    if (size == 0 ||
        (state.paused && !state.SeekDone && !picture.showWhilePaused && !picture.firstAfterSeek)) {
      state.pictqMutex.Unlock();
      if (!forced)
        VideoDisplay(state);
      break;
    }
    const double now = NowSeconds();
    // Too early: returns without a position report.
    if (now < picture.target) {
      state.pictqMutex.Unlock();
      return;
    }
    state.videoCurrentPts = picture.pts;
    state.videoCurrentPtsDrift = picture.pts - now;
    state.videoCurrentPos = picture.pos;
    // With one picture queued, the next time is estimated from how far videoClock runs ahead of
    // its pts.
    const double nextTarget = size > 1 ? state.pictq[(state.pictqRindex + 1) % kPictureSlots].target
                                       : picture.target + state.videoClock - picture.pts;
    // Late pictures are dropped (never for live capture, all of them while SeekDone), each raising
    // skipRatio by 5%; the last is kept unless over 0.5 s late.
    if ((now > nextTarget && !state.IsLiveCapture) || state.SeekDone) {
      state.skipRatio *= 1.05f;
      if (size > 1 || now > nextTarget + 0.5 || state.SeekDone) {
        NextPicture(state);
        state.pictqMutex.Unlock();
        dropped = true;
        continue;
      }
    }
    if (state.paused)
      state.showPausedPicture = true;
    // A new epoch lets ReportPosition report a position that went backwards.
    if (picture.firstAfterSeek)
      state.positionEpoch += 1;
    const int slot = state.pictqRindex;
    // Display runs outside pictqMutex; shownSlot tells it which slot to show, and only a forced
    // refresh frees that slot here.
    state.pictqMutex.Unlock();

    if (state.subtitleStream != nullptr)
      ExpireSubtitles(state);
    state.shownSlot = slot;
    VideoDisplay(state);
    if (forced) {
      TSdlLock lock(state.pictqMutex);
      NextPicture(state);
    }
    break;
  }
  // A call that dropped any picture reports nothing.
  if (!dropped)
    ReportPosition(state.player, state);
}

}  // namespace qiro::player
