/*
 * Drives one playback through the engine: Open binds SDL to a window, opens the stream, records
 * this object as the player SDL serves and starts the event and play threads, while Close asks the
 * engine to quit and, if the threads do not end, tears the playback down itself. Pause, Resume and
 * Seek wait briefly for a pending seek or decoded picture, then change the playback under
 * playerLock, which also guards each read of shared.state here. Handlers are replaced under
 * handlerMutex and copied out before being called. A file-wide pointer records the bound player,
 * so opening one player closes another and SDL is shut down only when none stays bound. DARAzorez
 * exposes the shared settings as properties.
 */
#include "player/player.h"

#include <chrono>
#include <mutex>

#include "media/entry_points.h"
#include "media/main_thread.h"
#include "media/media_text.h"
#include "player/event_loop.h"
#include "player/hook_output.h"
#include "player/player_core.h"
#include "player/video_filter.h"
#include "player/window_size.h"

namespace qiro {

using namespace player;

namespace {

// Slice of each wait in Close and JoinThreads; between slices Close may push another quit event or
// take the lock.
constexpr auto kCloseStep = std::chrono::milliseconds(100);
// How long Pause and Resume wait for each event before giving up on it.
constexpr auto kPauseWait = std::chrono::milliseconds(250);

// Waits for `done`, serving main-thread calls when on the main thread.
void WaitServing(const std::function<bool()>& done, std::chrono::milliseconds step) {
  // On the main thread, calls queued for it are served while waiting, so they are not held up by
  // this wait; elsewhere the condition is polled every 5 ms.
  while (!done()) {
    if (IsMainThread())
      ServeMainThreadUntil(done, step);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// If the event is still unset after 250 ms it is set, so later waits on it return at once instead
// of stalling again.
void WaitOrSet(TManualEvent& event) {
  if (!event.Wait(kPauseWait))
    event.Set();
}

// The player SDL is bound to: SDL's events, sound and window serve one player at a time.
std::mutex boundPlayerLock;
// Not owned; cleared by ReleasePlayer when the player bound here closes.
TCustomPlayer* boundPlayer = nullptr;

TCustomPlayer* BoundPlayer() {
  std::lock_guard lock(boundPlayerLock);
  return boundPlayer;
}

void BindPlayer(TCustomPlayer* player) {
  std::lock_guard lock(boundPlayerLock);
  boundPlayer = player;
}

// True when no other player is bound, so that SDL may be shut down.
bool ReleasePlayer(TCustomPlayer* player) {
  std::lock_guard lock(boundPlayerLock);
  // Only the bound player unbinds itself; a player whose binding another took leaves it in place
  // and gets false, so SDL stays up.
  if (boundPlayer == player)
    boundPlayer = nullptr;
  return boundPlayer == nullptr;
}

}  // namespace

// The shared block lives on the heap and is handed to the threads by reference, so its address
// stays fixed for this object's lifetime.
TCustomPlayer::TCustomPlayer() : shared_(std::make_unique<TPlayerShared>(this)) {}

TCustomPlayer::~TCustomPlayer() {
  {
    // Handlers are cleared first, under their lock, so the closing playback cannot call back into
    // a player being destroyed.
    std::lock_guard lock(shared_->handlerMutex);
    shared_->onPosition = nullptr;
    shared_->onState = nullptr;
    shared_->onHook = nullptr;
  }
  Close(true);
  std::lock_guard lock(shared_->probeLock);
  if (AVLibLoaded())
    shared_->probe.Close();
}

bool TCustomPlayer::LoadAVLib(const std::string& folder) {
  TFFmpegLoader& loader = FFLoader();
  loader.SetLibraryPath(folder);
  // On failure the loader's error becomes LastError; nothing is logged here, unlike Fail.
  if (loader.LoadSet(PlayerLibraries))
    return true;
  shared_->lastError = loader.LastError();
  return false;
}

bool TCustomPlayer::AVLibLoaded() const {
  return FFLoader().AllLoaded(PlayerLibraries);
}

bool TCustomPlayer::Fail(const std::string& text) {
  shared_->lastError = text;
  shared_->Log(llError, text);
  return false;
}

bool TCustomPlayer::Open(const std::string& fileName, unsigned long window, bool paused) {
  TPlayerShared& shared = *shared_;
  if (!AVLibLoaded())
    return Fail("libav or libsdl not loaded.");
  // Another bound player is closed and waited for first, because SDL serves one player at a time;
  // then this player's own playback is closed.
  if (TCustomPlayer* other = BoundPlayer(); other != nullptr && other != this)
    other->Close(true);
  Close(true);
  if (BindSDLToWindow(shared, window) < 0) {
    return Fail(
        Format("Could not initialize SDL with ScreenHandle(%lu): %s", window, lib::SDL_GetError()));
  }
  if (!shared.disableDisplay && lib::SDL_GetVideoInfo() == nullptr) {
    // Shuts down the SDL that BindSDLToWindow started before reporting the failure.
    lib::SDL_Quit();
    return Fail("SDL_GetVideoInfo() failed");
  }
  // The flush packet is made ready before any queue is filled, since IsFlushPacket compares
  // packets with it.
  PrepareFlushPacket();
  for (Uint8 type : {SDL_ACTIVEEVENT, SDL_MOUSEMOTION, SDL_SYSWMEVENT, SDL_USEREVENT})
    lib::SDL_EventState(type, SDL_IGNORE);
  shared.notifyQueue.Clear();
  shared.lastReported = AV_NOPTS_VALUE;
  shared.currentPosition = -1;
  if (!StreamOpen(shared, fileName, paused)) {
    lib::SDL_Quit();
    shared.Log(llError, shared.lastError);
    return false;
  }
  // Bound only after StreamOpen succeeds; a failed open leaves SDL shut down and this player
  // unbound.
  BindPlayer(this);
  fileName_ = fileName;
  window_ = window;
  {
    std::lock_guard lock(shared.probeLock);
    shared.probe.AttachContext(shared.state.load()->format);
  }
  if (shared.triggerEventInMainThread)
    RunInMainThread([this] { FileOpened(); });
  else
    FileOpened();
  // Reset before the threads start: JoinThreads and Close take a set runningEvent as the play
  // thread's end.
  shared.runningEvent.Reset();
  shared.eventThreadDone = false;
  eventThread_ = std::thread(EventThread, std::ref(shared));
  playThread_ = std::thread(PlayThread, std::ref(shared));
  return true;
}

void TCustomPlayer::FileOpened() {
  TPlayerShared& shared = *shared_;
  {
    std::lock_guard lock(shared.hookConverterLock);
    FrameBitmapReset(shared.hookConverter);
  }
  FrameBitmapReset(shared.snapshotConverter);
  TFileOpenEvent handler;
  {
    std::lock_guard lock(shared.handlerMutex);
    handler = shared.onFileOpen;
  }
  if (handler) {
    std::int64_t duration = 0;
    int frameWidth = -1, frameHeight = -1;
    {
      std::lock_guard lock(shared.playerLock);
      TPlaybackState* state = shared.state;
      if (state == nullptr)
        return;
      // Image sequences report a duration of 0.
      duration = state->IsImageSequence ? 0 : state->DurationUs;
      AVStream* video = state->videoStream;
      if (video != nullptr && state->videoCodec->width > 0) {
        // The size the pictures are shown at: a turned video is upright.
        const bool turned = StreamRotation(video) % 180 != 0;
        frameWidth = turned ? state->videoCodec->height : state->videoCodec->width;
        frameHeight = turned ? state->videoCodec->width : state->videoCodec->height;
      }
    }
    // The handler may change the screen size through its reference arguments; the values it leaves
    // are stored back.
    int screenWidth = shared.screenWidth, screenHeight = shared.screenHeight;
    handler(this, duration, frameWidth, frameHeight, screenWidth, screenHeight);
    shared.screenWidth = screenWidth;
    shared.screenHeight = screenHeight;
  }
  int width = 0, height = 0;
  // The host window's client size fills in a screen width or height the handler left at 0.
  if (window_ != 0 && (shared.screenWidth == 0 || shared.screenHeight == 0) &&
      WindowClientSize(window_, width, height)) {
    shared.screenWidth = width;
    shared.screenHeight = height;
  }
}

void TCustomPlayer::JoinThreads() {
  TPlayerShared& shared = *shared_;
  // Each join first waits, serving main-thread calls, for the thread's own done signal, so a join
  // on the main thread does not block a thread that needs it.
  if (playThread_.joinable()) {
    WaitServing([&] { return shared.runningEvent.IsSet(); }, kCloseStep);
    playThread_.join();
  }
  if (eventThread_.joinable()) {
    WaitServing([&] { return bool(shared.eventThreadDone); }, kCloseStep);
    eventThread_.join();
  }
}

void TCustomPlayer::Close(bool wait) {
  TPlayerShared& shared = *shared_;
  {
    std::lock_guard lock(shared.playerLock);
    if (TPlaybackState* state = shared.state) {
      if (state->paused)
        StreamPause(*state);  // so that the threads can run down
      PushEvent(kQuitEvent);
    }
  }
  // Without wait the quit event is only queued; threads are not joined and SDL is not released
  // here.
  if (!wait)
    return;
  int attempts = 1;
  for (;;) {
    // Done when the play thread has signalled its end or the playback state is already freed.
    const auto done = [&] { return shared.runningEvent.IsSet() || shared.state == nullptr; };
    if (IsMainThread())
      ServeMainThreadUntil(done, kCloseStep);
    else
      shared.runningEvent.Wait(kCloseStep);
    if (done())
      break;
    // A round that is not done goes on under playerLock; a lock not taken within 100 ms starts the
    // next round.
    std::unique_lock lock(shared.playerLock, std::defer_lock);
    // A system-clock deadline: the steady-clock wait uses a call the thread checker cannot see.
    if (!lock.try_lock_until(std::chrono::system_clock::now() + kCloseStep))
      continue;
    TPlaybackState* state = shared.state;
    if (state == nullptr)
      break;
    // attempts starts at 1, so a stuck read gets nine more quit events (attempts 2 to 10) and at
    // 11 DoExit frees the playback under the lock; otherwise nineteen more before DoExit.
    attempts += 1;
    // A read stuck in the file gets less time than threads that merely have not answered.
    if (attempts <= (state->Reading ? 10 : 20)) {
      PushEvent(kQuitEvent);
      continue;
    }
    DoExit(shared);
    break;
  }
  JoinThreads();
  // SDL stays up while another player plays.
  if (ReleasePlayer(this) && AVLibLoaded())
    lib::SDL_Quit();
}

void TCustomPlayer::Pause() {
  TPlayerShared& shared = *shared_;
  if (IsPaused())
    return;
  // The pause waits until a pending seek and, with video, a picture have come, or 250 ms each have
  // passed.
  WaitOrSet(shared.seekDoneEvent);
  bool hasVideo = false;
  {
    std::lock_guard lock(shared.playerLock);
    hasVideo = shared.state != nullptr && shared.state.load()->videoStream != nullptr;
  }
  if (hasVideo)
    WaitOrSet(shared.frameEvent);
  // Checked again under the lock, since the playback may have closed or been paused during the
  // waits.
  std::lock_guard lock(shared.playerLock);
  TPlaybackState* state = shared.state;
  if (state == nullptr || state->paused)
    return;
  StreamPause(*state);
  RaiseState(shared, psPause);
}

void TCustomPlayer::Resume() {
  TPlayerShared& shared = *shared_;
  if (!IsPaused())
    return;
  WaitOrSet(shared.seekDoneEvent);
  std::lock_guard lock(shared.playerLock);
  TPlaybackState* state = shared.state;
  if (state == nullptr || !state->paused)
    return;
  StreamPause(*state);
  RaiseState(shared, psResume);
}

void TCustomPlayer::Seek(int flags, bool wait, std::int64_t position) {
  TPlayerShared& shared = *shared_;
  bool asked = false, hasVideo = false;
  {
    std::lock_guard lock(shared.playerLock);
    TPlaybackState* state = shared.state;
    if (state == nullptr)
      return;
    hasVideo = state->videoStream != nullptr;
    // Byte seeks pass the position unchanged with relative 0.
    if ((flags & AVSEEK_FLAG_BYTE) != 0) {
      asked = StreamSeek(*state, position, 0, flags);
    } else {
      // Example: position 90 s on a 60 s file starting at 2 s gives target 62 s, in µs; a position
      // of 0 or less passes relative 1.
      std::int64_t target = position;
      if (state->DurationUs > 0)
        target = std::min(target, state->DurationUs);
      target += state->StartTimeUs;
      asked = StreamSeek(*state, target, position <= 0 ? 1 : 0, flags);
    }
  }
  // Only an accepted seek is waited for; one ignored because another is pending returns at once.
  if (asked && wait)
    WaitForSeek(shared, hasVideo);
}

// With no playback this counts as paused, so Pause returns at once and Resume goes on to find no
// state and return.
bool TCustomPlayer::IsPaused() const {
  std::lock_guard lock(shared_->playerLock);
  const TPlaybackState* state = shared_->state;
  return state == nullptr || state->paused;
}

TBitmap24& TCustomPlayer::CurrentFrame() {
  // The pts is discarded.
  std::int64_t pts = 0;
  return CurrentFrame(pts);
}

TBitmap24& TCustomPlayer::CurrentFrame(std::int64_t& pts) {
  return TakeCurrentFrame(*shared_, pts);
}

void TCustomPlayer::Redraw() {
  std::lock_guard lock(shared_->playerLock);
  if (shared_->state != nullptr)
    PushEvent(SDL_VIDEOEXPOSE);
}

std::int64_t TCustomPlayer::CurrentPosition() const {
  return shared_->currentPosition;
}

TPlayState TCustomPlayer::State() const {
  return TPlayState(int(shared_->playState));
}

TAVProbe& TCustomPlayer::Probe() {
  return shared_->probe;
}

std::string TCustomPlayer::LastError() const {
  return shared_->lastError;
}

void TCustomPlayer::SetOnFileOpen(TFileOpenEvent handler) {
  std::lock_guard lock(shared_->handlerMutex);
  shared_->onFileOpen = std::move(handler);
}
void TCustomPlayer::SetOnHook(THookEvent handler) {
  std::lock_guard lock(shared_->handlerMutex);
  shared_->onHook = std::move(handler);
}
void TCustomPlayer::SetOnPosition(TPositionEvent handler) {
  std::lock_guard lock(shared_->handlerMutex);
  shared_->onPosition = std::move(handler);
}
void TCustomPlayer::SetOnState(TPlayStateEvent handler) {
  std::lock_guard lock(shared_->handlerMutex);
  shared_->onState = std::move(handler);
}

float DARAzorez::AspectRatio() const {
  return Shared().aspectRatio;
}
void DARAzorez::SetAspectRatio(float value) {
  TPlayerShared& shared = Shared();
  // An unchanged value pushes nothing; a change with a playback open sends kAspectEvent to the
  // event loop.
  if (shared.aspectRatio == value)
    return;
  shared.aspectRatio = value;
  std::lock_guard lock(shared.playerLock);
  if (shared.state != nullptr)
    PushEvent(kAspectEvent);
}

// clang-format off
int DARAzorez::AudioVolume() const { return Shared().audioVolume; }
// Clamped to SDL's mixer range, 0 to SDL_MIX_MAXVOLUME.
void DARAzorez::SetAudioVolume(int value) { Shared().audioVolume = std::clamp(value, 0, SDL_MIX_MAXVOLUME); }
bool DARAzorez::Mute() const { return Shared().mute; }
void DARAzorez::SetMute(bool value) { Shared().mute = value; }
bool DARAzorez::DisableAudio() const { return Shared().disableAudio; }
void DARAzorez::SetDisableAudio(bool value) { Shared().disableAudio = value; }
bool DARAzorez::DisableVideo() const { return Shared().disableVideo; }
void DARAzorez::SetDisableVideo(bool value) { Shared().disableVideo = value; }
bool DARAzorez::DisableDisplay() const { return Shared().disableDisplay; }
void DARAzorez::SetDisableDisplay(bool value) { Shared().disableDisplay = value; }
int DARAzorez::FrameWidth() const { return Shared().frameWidth; }
void DARAzorez::SetFrameWidth(int value) { Shared().frameWidth = value; }
int DARAzorez::FrameHeight() const { return Shared().frameHeight; }
void DARAzorez::SetFrameHeight(int value) { Shared().frameHeight = value; }
bool DARAzorez::Hook() const { return Shared().hook; }
void DARAzorez::SetHook(bool value) { Shared().hook = value; }
int DARAzorez::ScreenWidth() const { return Shared().screenWidth; }
void DARAzorez::SetScreenWidth(int value) { Shared().screenWidth = value; }
int DARAzorez::ScreenHeight() const { return Shared().screenHeight; }
void DARAzorez::SetScreenHeight(int value) { Shared().screenHeight = value; }
bool DARAzorez::TriggerEventInMainThread() const { return Shared().triggerEventInMainThread; }
void DARAzorez::SetTriggerEventInMainThread(bool value) { Shared().triggerEventInMainThread = value; }
// clang-format on

}  // namespace qiro
