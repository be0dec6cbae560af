#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qiro::player {

// A manual-reset event: stays set until reset; waiters see it set.
class TManualEvent {
 public:
  explicit TManualEvent(bool initiallySet) : set_(initiallySet) {}

  void Set() {
    {
      std::lock_guard lock(mutex_);
      set_ = true;
    }
    changed_.notify_all();
  }
  void Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
  }
  bool IsSet() {
    std::lock_guard lock(mutex_);
    return set_;
  }
  // True when the event was set within the time.
  bool Wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return set_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_;
};

}  // namespace qiro::player
