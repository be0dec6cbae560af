/*
 * A fixed ring of kSlots reports under one mutex. read_ == write_ means empty, so at most kSlots -
 * 1 entries are kept. nonEmpty_ is set on every push and reset when a pop or Clear empties the
 * ring.
 */
#include "player/notify_queue.h"

namespace qiro::player {

void TNotifyQueue::Push(const TNotifyEntry& entry) {
  std::lock_guard lock(mutex_);
  const int newest = (write_ + kSlots - 1) % kSlots;
  if (read_ != write_ && entries_[newest].kind == entry.kind) {
    entries_[newest] = entry;
  } else {
    entries_[write_] = entry;
    write_ = (write_ + 1) % kSlots;
    if (write_ == read_)
      read_ = (read_ + 1) % kSlots;
  }
  nonEmpty_.Set();
}

bool TNotifyQueue::Pop(TNotifyEntry& entry) {
  std::lock_guard lock(mutex_);
  if (read_ == write_) {
    nonEmpty_.Reset();
    return false;
  }
  entry = entries_[read_];
  read_ = (read_ + 1) % kSlots;
  if (read_ == write_)
    nonEmpty_.Reset();
  return true;
}

void TNotifyQueue::Clear() {
  std::lock_guard lock(mutex_);
  read_ = write_ = 0;
  nonEmpty_.Reset();
}

}  // namespace qiro::player
