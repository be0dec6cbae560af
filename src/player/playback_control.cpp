// Pause, seek, shutdown and the refresh timer of a playback.
#include <chrono>
#include <thread>

#include "media/entry_points.h"
#include "media/main_thread.h"
#include "player/player_core.h"

namespace qiro::player {

double NowSeconds() {
  return double(lib::av_gettime()) / 1000000.0;
}

void PushEvent(int type, void* data) {
  SDL_Event event{};
  event.type = Uint8(type);
  event.user.data1 = data;
  lib::SDL_PushEvent(&event);
}

void StreamPause(TPlaybackState& state) {
  const double now = NowSeconds();
  if (state.paused) {
    if (state.videoCurrentPtsDrift == 0) {
      // Paused before the first picture was shown: its time moves on by the pause alone.
      TSdlLock lock(state.pictqMutex);
      state.frameTimer += now - state.pausedAt;
      state.paused = false;
      return;
    }
    {
      TSdlLock lock(state.pictqMutex);
      state.frameTimer += now + state.videoCurrentPtsDrift - state.videoCurrentPts;
    }
    if (state.readPauseReturn != AVERROR(ENOSYS))
      state.videoCurrentPts = now + state.videoCurrentPtsDrift;
    state.videoCurrentPtsDrift = state.videoCurrentPts - now;
    state.paused = false;
  } else {
    // The clock stops where it is, so that it neither jumps back to the picture on screen
    // nor runs on while paused.
    if (state.videoCurrentPtsDrift != 0)
      state.videoCurrentPts = now + state.videoCurrentPtsDrift;
    state.showPausedPicture = false;
    // A seek whose first picture has not come yet still shows it.
    if (state.SeekDone && state.videoStream != nullptr)
      state.ShowAfterSeek = true;
    state.pausedAt = now;
    state.paused = true;
  }
}

bool StreamSeek(TPlaybackState& state, std::int64_t target, std::int64_t relative, int flags) {
  if (state.seekRequest)
    return false;
  state.player.seeking = true;
  state.ShowAfterSeek = bool(state.paused);
  state.seekTarget = target;
  state.seekRelative = relative;
  state.seekFlags = flags & 15;
  state.player.seekDoneEvent.Reset();
  state.seekRequest = true;
  return true;
}

void WaitForSeek(TPlayerShared& player, bool hasVideo) {
  const auto waitFor = [](TManualEvent& event) {
    while (!event.Wait(std::chrono::milliseconds(IsMainThread() ? 0 : 100))) {
      if (IsMainThread())
        ServeMainThreadUntil([&] { return event.IsSet(); }, std::chrono::milliseconds(100));
    }
  };
  waitFor(player.seekDoneEvent);
  if (hasVideo)
    waitFor(player.frameEvent);
}

void DoExit(TPlayerShared& player) {
  TPlaybackState* state = player.state;
  if (state == nullptr)
    return;
  state->abortRequest = true;
  state->readThread.Join();
  state->refreshThread.Join();
  FreePictures(*state);
  player.state = nullptr;
  player.owned.reset();
  player.lastReported = AV_NOPTS_VALUE;
  player.currentPosition = -1;
  player.seeking = false;
  lib::SDL_Quit();
}

void RefreshThread(TPlaybackState& state) {
  while (!state.abortRequest) {
    if (!state.refreshPending.exchange(true))
      PushEvent(kRefreshEvent, &state);
    const bool waveform = state.showMode == 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(waveform ? 20 : 5));
  }
}

}  // namespace qiro::player
