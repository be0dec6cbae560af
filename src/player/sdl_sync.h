/*
 * Wraps SDL's mutexes, conditions and threads, made and destroyed through the lib entry points, in
 * owners that cannot be copied. TSdlLock holds a TSdlMutex for a scope, and TSdlCond::Wait needs
 * that mutex already held. TSdlThread::Start runs a free function on the object passed, and the
 * destructor joins, so that object must live until Join returns.
 */
#pragma once

// SDL's mutexes, conditions and threads through the loaded library, with owners that release
// them.

#include "media/entry_points.h"

namespace qiro::player {

class TSdlMutex {
 public:
  TSdlMutex() : mutex_(lib::SDL_CreateMutex()) {}
  TSdlMutex(const TSdlMutex&) = delete;
  TSdlMutex& operator=(const TSdlMutex&) = delete;
  ~TSdlMutex() {
    if (mutex_ != nullptr)
      lib::SDL_DestroyMutex(mutex_);
  }
  void Lock() { lib::SDL_mutexP(mutex_); }
  void Unlock() { lib::SDL_mutexV(mutex_); }
  SDL_mutex* Get() { return mutex_; }

 private:
  SDL_mutex* mutex_;
};

class TSdlLock {
 public:
  explicit TSdlLock(TSdlMutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
  TSdlLock(const TSdlLock&) = delete;
  TSdlLock& operator=(const TSdlLock&) = delete;
  ~TSdlLock() { mutex_.Unlock(); }

 private:
  TSdlMutex& mutex_;
};

class TSdlCond {
 public:
  TSdlCond() : cond_(lib::SDL_CreateCond()) {}
  TSdlCond(const TSdlCond&) = delete;
  TSdlCond& operator=(const TSdlCond&) = delete;
  ~TSdlCond() {
    if (cond_ != nullptr)
      lib::SDL_DestroyCond(cond_);
  }
  void Signal() { lib::SDL_CondSignal(cond_); }
  // The caller holds `mutex`.
  void Wait(TSdlMutex& mutex) { lib::SDL_CondWait(cond_, mutex.Get()); }

 private:
  SDL_cond* cond_;
};

// A thread of SDL's; Join waits for it once.
class TSdlThread {
 public:
  TSdlThread() = default;
  TSdlThread(const TSdlThread&) = delete;
  TSdlThread& operator=(const TSdlThread&) = delete;
  ~TSdlThread() { Join(); }

  template <typename Owner, void (*Body)(Owner&)>
  bool Start(Owner& owner) {
    // The lambda captures nothing, since Body is a template argument, so it converts to the plain
    // function pointer SDL takes.
    thread_ = lib::SDL_CreateThread(
        [](void* data) {
          Body(*static_cast<Owner*>(data));
          return 0;
        },
        &owner);
    return thread_ != nullptr;
  }
  bool Running() const { return thread_ != nullptr; }
  void Join() {
    if (thread_ != nullptr)
      lib::SDL_WaitThread(thread_, nullptr);
    // Clearing the handle makes a second Join, or the destructor after one, do nothing.
    thread_ = nullptr;
  }

 private:
  SDL_Thread* thread_ = nullptr;
};

}  // namespace qiro::player
