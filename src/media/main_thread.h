#pragma once

#include <chrono>
#include <functional>

namespace qiro {

// The process's main thread is the one that ran static initialisation.
bool IsMainThread();

// On a worker: queues `call` for the main thread and waits until it has run there; an
// exception it throws is raised again in the caller. On the main thread: runs it directly.
// The caller must not hold a lock that the main thread may wait for.
void RunInMainThread(const std::function<void()>& call);

// On a worker: queues `call` for the main thread and returns at once (calls run in the order
// they were queued; an exception a posted call throws is dropped). On the main thread: runs it.
// For deliveries that must not wait, since their caller may hold a lock the main thread takes.
void PostToMainThread(std::function<void()> call);

// Main thread only: runs every queued call; returns how many ran.
int ServeMainThreadCalls();

// Main thread only: serves queued calls until `done` returns true or the timeout passes.
// Whoever changes the state `done` reads calls WakeMainThread afterwards.
bool ServeMainThreadUntil(const std::function<bool()>& done,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds::max());

// Makes a waiting ServeMainThreadUntil look at its condition again.
void WakeMainThread();

// Called (on the queuing thread) whenever a call is queued, so that an event loop can arrange
// to serve the queue; the GUI posts an event to itself. Pass an empty function to remove it.
void SetMainThreadWakeup(std::function<void()> wakeup);

// Keeps window messages flowing in waiting loops where the platform needs it; nothing to do
// here, since queued main-thread calls are served explicitly.
inline void PumpMessages() {}

}  // namespace qiro
