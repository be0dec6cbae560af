#pragma once

#include <cstdint>
#include <mutex>

#include "player/manual_event.h"

namespace qiro::player {

enum class TNotifyKind : std::uint32_t { None = 0, Position = 1, State = 2, Quit = 3 };

struct TNotifyEntry {
  TNotifyKind kind = TNotifyKind::None;
  int state = 0;
  std::int64_t position = 0;
};

// Position and state reports on their way to the event thread. A report of the same kind as
// the newest queued one replaces it, so positions and states coalesce to the latest; when the
// ring is full the oldest report is lost.
class TNotifyQueue {
 public:
  static constexpr int kSlots = 10;

  void Push(const TNotifyEntry& entry);
  // False when the queue is empty.
  bool Pop(TNotifyEntry& entry);
  void Clear();
  // Set while reports are queued.
  TManualEvent& NonEmpty() { return nonEmpty_; }

 private:
  std::mutex mutex_;
  TNotifyEntry entries_[kSlots];
  int read_ = 0;
  int write_ = 0;
  TManualEvent nonEmpty_{false};
};

}  // namespace qiro::player
