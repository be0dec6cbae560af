// The audio, video and external clocks and the display time of pictures.
#include <cmath>

#include "player/player_core.h"

namespace qiro::player {

// audioClock marks the end of the decoded data, and bytes not yet given to the device are
// subtracted: 17640 bytes left at 176400 bytes per second moves the clock back 0.1 s.
double AudioClock(TPlaybackState& state) {
  const int bytesPerSecond = state.audioRate * 2 * state.audioChannels;
  double clock = state.audioClock;
  // A zero rate, meaning no audio format has been set, leaves the clock as it is rather than
  // dividing by zero.
  if (bytesPerSecond > 0)
    clock -= double(state.audioBytesLeft) / bytesPerSecond;
  return clock;
}

double VideoClock(TPlaybackState& state) {
  if (state.paused)
    return state.videoCurrentPts;
  const double drift = state.videoCurrentPtsDrift;
  // A zero drift is taken to mean no picture has been timed yet, so the start time is returned.
  if (drift != 0)
    return NowSeconds() + drift;
  return double(state.StartTimeUs) / 1000000.0;
}

double ExternalClock(TPlaybackState& state) {
  const double now = double(lib::av_gettime());
  return state.externalClock + (now - double(state.externalClockTime)) * 1e-6;
}

double MasterClock(TPlaybackState& state) {
  switch (state.syncType) {
    case kVideoMaster:
      return state.videoStream != nullptr ? VideoClock(state) : AudioClock(state);
    case kAudioMaster:
      return state.audioStream != nullptr ? AudioClock(state) : VideoClock(state);
    default:
      return ExternalClock(state);
  }
}

// Advances frameTimer by the delay to this pts and returns it as the time at which the picture is
// due.
double ComputeTargetTime(TPlaybackState& state, double pts) {
  double delay = pts - state.frameLastPts;
  if (!(delay > 0 && delay < 10))
    delay = state.frameLastDelay;  // a jump or a first picture: keep the last pace
  else
    state.frameLastDelay = delay;
  state.frameLastPts = pts;
  if ((state.syncType == kAudioMaster && state.audioStream != nullptr) ||
      state.syncType == kExternalClock) {
    // Behind the master: show at once; ahead: wait twice as long.
    const double diff = VideoClock(state) - MasterClock(state);
    // At least 10 ms, so a very short frame delay does not make tiny differences count as out of
    // sync.
    const double threshold = std::max(0.01, delay);
    if (std::fabs(diff) < kNoSyncThreshold) {
      if (diff <= -threshold)
        delay = 0;
      else if (diff >= threshold)
        delay = 2 * delay;
    }
  }
  state.frameTimer += delay;
  return state.frameTimer;
}

}  // namespace qiro::player
