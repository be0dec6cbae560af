// Position and state reports of a playback, and the player's log lines.
#include <cmath>
#include <cstdarg>

#include "media/media_text.h"
#include "player/player_core.h"

namespace qiro::player {
namespace {

constexpr std::int64_t kReportStep = 10000;  // µs the position must move to be reported again

bool HasHandler(TPlayerShared& player, bool state) {
  std::lock_guard lock(player.handlerMutex);
  return state ? bool(player.onState) : bool(player.onPosition);
}

// Every picture and sound of the file has been given out.
bool PlayedOut(TPlaybackState& state, bool hasVideo) {
  if (!state.EndReached)
    return false;
  if (hasVideo) {
    TSdlLock lock(state.pictqMutex);
    return state.pictqSize == 0;
  }
  return state.audioFinished && state.audioBytesLeft == 0;
}

}  // namespace

void TPlayerShared::Log(TLogLevel level, const std::string& text) {
  TFFLogger::Instance().Log(owner, level, text);
}

void TPlayerShared::LogFmt(TLogLevel level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::string text = FormatText(format, arguments);
  va_end(arguments);
  Log(level, text);
}

void RaiseState(TPlayerShared& player, TPlayState state) {
  player.playState = state;
  if (HasHandler(player, true))
    player.notifyQueue.Push({TNotifyKind::State, state, 0});
  else if (state == psStop)
    player.notifyQueue.Push({TNotifyKind::Quit, state, 0});
}

void ReportPosition(TPlayerShared& player, TPlaybackState& state) {
  if (state.IsImageSequence)
    return;
  const bool hasVideo = state.videoStream != nullptr;
  std::int64_t position = 0;
  bool playedOut = false;
  if (hasVideo) {
    position = std::llround(VideoClock(state) * 1000000) - state.StartTimeUs;
    playedOut = PlayedOut(state, true);
  } else if (state.audioStream != nullptr) {
    position = std::llround(AudioClock(state) * 1000000) - state.StartTimeUs;
    if (state.AudioDurationUs > 0 && position >= state.AudioDurationUs &&
        position < state.DurationUs)
      position = state.DurationUs;
    playedOut = PlayedOut(state, false);
    // The last sound has been heard: that is the end, wherever the clock stopped.
    if (playedOut && state.DurationUs > 0)
      position = std::max(position, state.DurationUs);
  } else {
    return;
  }
  std::lock_guard decide(player.reportMutex);
  player.currentPosition = position;
  if (state.DurationUs > 0 && position >= state.DurationUs) {
    position = state.DurationUs;
    if (player.lastReported != state.DurationUs)
      player.lastReported = 0;
  }

  // Nothing moves while paused, except a picture asked for after a seek.
  const bool quiet = state.paused && !state.showPausedPicture;
  const std::int64_t last = player.lastReported;
  const int epoch = state.positionEpoch;
  const bool mayGoBack = epoch != state.reportedEpoch;
  if (!quiet && (last == AV_NOPTS_VALUE ||
                 (std::llabs(last - position) > kReportStep && (position > last || mayGoBack)))) {
    player.lastReported = position;
    state.reportedEpoch = epoch;
    if (HasHandler(player, false))
      player.notifyQueue.Push({TNotifyKind::Position, 0, position});
  }

  const bool atEnd = state.DurationUs <= 0 || position >= state.DurationUs;
  // Once per end: a new picture or a seek starts playing again.
  if (!state.IsLiveCapture && playedOut && atEnd && !state.EndStateRaised.exchange(true))
    RaiseState(player, psEnd);
}

}  // namespace qiro::player
