#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "media/frame_bitmap.h"
#include "media/logger.h"
#include "media/probe.h"
#include "player/manual_event.h"
#include "player/notify_queue.h"
#include "player/player_types.h"

namespace qiro::player {

struct TPlaybackState;

// What the playback threads share with the component: its settings, its handlers, its events
// and the current playback. Owned by the component.
struct TPlayerShared {
  explicit TPlayerShared(TCustomPlayer* owner) : owner(owner) {}

  TCustomPlayer* const owner;  // the sender of events and log lines

  // Properties the threads read while playing.
  std::atomic<float> aspectRatio{0};
  std::atomic<int> audioVolume{128};
  std::atomic<bool> mute{false};
  std::atomic<bool> hook{false};
  std::atomic<bool> disableAudio{false};
  std::atomic<bool> disableVideo{false};
  std::atomic<bool> disableDisplay{false};
  std::atomic<bool> triggerEventInMainThread{true};
  std::atomic<int> frameWidth{0};
  std::atomic<int> frameHeight{0};
  std::atomic<int> screenWidth{0};
  std::atomic<int> screenHeight{0};
  std::atomic<bool> hostWindow{false};  // SDL draws into a window of the application

  // Handlers: assigned on the main thread, copied under the lock by the threads that call them.
  std::mutex handlerMutex;
  THookEvent onHook;
  TPositionEvent onPosition;
  TPlayStateEvent onState;
  TFileOpenEvent onFileOpen;

  // The playback; its owner pointer changes under playerLock only.
  std::unique_ptr<TPlaybackState> owned;
  std::atomic<TPlaybackState*> state{nullptr};
  std::timed_mutex playerLock;

  std::string lastError;
  std::atomic<std::int64_t> lastReported{AV_NOPTS_VALUE};
  // The refresh and video threads both report: one decides at a time, so no position goes twice.
  std::mutex reportMutex;
  std::atomic<std::int64_t> currentPosition{-1};
  std::atomic<int> playState{psStop};
  std::atomic<bool> seeking{false};
  std::atomic<bool> eventThreadDone{true};
  std::atomic<std::int64_t> lastCallbackTime{0};  // µs of the audio device's last request

  TManualEvent seekDoneEvent{true};
  TManualEvent frameEvent{true};
  TManualEvent runningEvent{true};
  TNotifyQueue notifyQueue;

  std::mutex hookConverterLock;  // the hook runs on the video thread, resets on the main one
  TFrameBitmap hookConverter;
  TFrameBitmap snapshotConverter;
  std::mutex probeLock;
  TAVProbe probe;

  void Log(TLogLevel level, const std::string& text);
  void LogFmt(TLogLevel level, const char* format, ...) __attribute__((format(printf, 3, 4)));
};

// Queues a state report (and remembers the state).
void RaiseState(TPlayerShared& player, TPlayState state);
// The playing position, reported when it moved; also notices the end of playback.
void ReportPosition(TPlayerShared& player, TPlaybackState& state);

}  // namespace qiro::player
