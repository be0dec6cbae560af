/*
 * Runs the two player threads. PlayThread waits for SDL events and handles each one under
 * playerLock, while EventThread pops queued position and state reports and passes them to the
 * application's handlers. PlayThread raises psPlay first and psStop last, then sets runningEvent
 * and wakes the main thread. EventThread ends after delivering psStop or on a Quit entry. Handlers
 * are copied under handlerMutex and called outside it, on the main thread when
 * triggerEventInMainThread is set, and any standard exception they throw is logged rather than
 * passed on.
 */
#include "player/event_loop.h"

#include <chrono>
#include <exception>
#include <thread>

#include "media/entry_points.h"
#include "media/main_thread.h"
#include "player/player_core.h"

namespace qiro::player {
namespace {

// Handles one event; false when the playback has ended.
bool HandleEvent(TPlayerShared& player, TPlaybackState& state, const SDL_Event& event) {
  // Only the two quit events return false and end the loop.
  switch (event.type) {
    case SDL_QUIT:
    case kQuitEvent:
      DoExit(player);
      return false;
    case SDL_VIDEORESIZE:
      // The new size is stored before VideoOpen so the surface is reopened at that size.
      player.screenWidth = event.resize.w;
      player.screenHeight = event.resize.h;
      VideoOpen(state, true);
      if (state.paused)
        VideoRefresh(state, false);
      break;
    case SDL_VIDEOEXPOSE:
      // The bars beside the picture are drawn only when the surface is made.
      ClearSurface(state);
      if (state.paused)
        VideoRefresh(state, false);
      else
        VideoDisplay(state);
      break;
    case kAllocEvent:
      AllocPicture(state);
      break;
    case kRefreshEvent:
      VideoRefresh(state, true);
      state.refreshPending = false;
      break;
    case kAspectEvent:
      VideoOpen(state, true);
      VideoDisplay(state);
      break;
    default:
      break;
  }
  return true;
}

template <typename Handler, typename... Arguments>
void Deliver(TPlayerShared& player, const Handler& handler, Arguments... arguments) {
  if (!handler)
    return;
  // The handler gets the player's owner first, followed by the arguments.
  const auto call = [&] { handler(player.owner, arguments...); };
  try {
    if (player.triggerEventInMainThread)
      RunInMainThread(call);
    else
      call();
  } catch (const std::exception& error) {
    player.Log(llError, std::string("Error occurs in an event handler: ") + error.what());
  }
}

}  // namespace

void PlayThread(TPlayerShared& player) {
  RaiseState(player, psPlay);
  {
    // Opened paused: the video thread reports the pause after the first pictures; without
    // pictures the playback is simply paused.
    std::lock_guard lock(player.playerLock);
    TPlaybackState* state = player.state;
    // exchange(0) both tests and clears the step count, so this pause is raised only once.
    if (state != nullptr && state->videoStream == nullptr && state->StepCount.exchange(0) != 0)
      RaiseState(player, psPause);
  }
  try {
    bool running = true;
    while (running) {
      SDL_Event event{};
      // SDL_WaitEvent returns 0 on an error, and the loop then sleeps 10 ms instead of spinning.
      const bool got = lib::SDL_WaitEvent(&event) != 0;
      {
        std::lock_guard lock(player.playerLock);
        TPlaybackState* state = player.state;
        // A cleared state means the playback has been closed, so SDL is shut down and the loop
        // ends.
        if (state == nullptr) {
          lib::SDL_Quit();
          break;
        }
        if (got)
          running = HandleEvent(player, *state, event);
      }
      if (!got)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  } catch (const std::exception& error) {
    player.Log(llFatal, std::string("PlayThread Exception: ") + error.what());
    // DoExit runs under playerLock here too, just as it does from HandleEvent.
    std::lock_guard lock(player.playerLock);
    DoExit(player);
  }
  RaiseState(player, psStop);
  player.runningEvent.Set();
  WakeMainThread();
}

void EventThread(TPlayerShared& player) {
  for (bool running = true; running;) {
    TNotifyEntry entry;
    // Delivers every queued report before waiting again. The wait ends early when a push sets
    // NonEmpty.
    while (running && player.notifyQueue.Pop(entry)) {
      if (entry.kind == TNotifyKind::Position) {
        TPositionEvent handler;
        {
          std::lock_guard lock(player.handlerMutex);
          handler = player.onPosition;
        }
        Deliver(player, handler, entry.position);
      } else if (entry.kind == TNotifyKind::State) {
        TPlayStateEvent handler;
        {
          std::lock_guard lock(player.handlerMutex);
          handler = player.onState;
        }
        Deliver(player, handler, TPlayState(entry.state));
        running = entry.state != psStop;
      } else if (entry.kind == TNotifyKind::Quit) {
        running = false;
      }
    }
    if (running)
      player.notifyQueue.NonEmpty().Wait(std::chrono::milliseconds(1000));
  }
  // Together with the wake-up, this flag lets the main thread see that delivery has finished.
  player.eventThreadDone = true;
  WakeMainThread();
}

}  // namespace qiro::player
