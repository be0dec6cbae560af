/*
 * A bounded ring of reusable items between one producer and one consumer, guarded by one mutex and
 * two condition variables. Each side calls Begin, fills or reads the returned slot outside the
 * lock, then calls End to publish or release it. Begin and End must alternate on each side, since
 * End works on the slot that Begin chose.
 */
#include "engine/stage_queue.h"

#include "media/entry_points.h"

namespace qiro {

TStageQueue::TStageQueue(int capacity) : items_(std::size_t(capacity)) {
  for (TStageItem& item : items_)
    item.frame.reset(lib::av_frame_alloc());
}

TStageItem* TStageQueue::BeginPush() {
  std::unique_lock lock(mutex_);
  notFull_.wait(lock, [this] { return cancelled_ || count_ < items_.size(); });
  if (cancelled_)
    return nullptr;
  // The free slot follows the filled ones: with capacity 4, head 3 and count 2, the producer gets
  // slot (3 + 2) % 4 = 1.
  return &items_[(head_ + count_) % items_.size()];
}

void TStageQueue::EndPush() {
  {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  notEmpty_.notify_one();
}

TStageItem* TStageQueue::BeginPop() {
  std::unique_lock lock(mutex_);
  notEmpty_.wait(lock, [this] { return cancelled_ || count_ > 0; });
  if (cancelled_)
    return nullptr;
  return &items_[head_];
}

void TStageQueue::EndPop() {
  // The producer never touches the oldest item while it is popped.
  TStageItem& item = items_[head_];
  // The picture's buffers are released before head moves on, so the producer can never be handed a
  // slot that still holds the old data; the frame object itself is kept for reuse.
  lib::av_frame_unref(item.frame.get());
  item.error = nullptr;
  {
    std::lock_guard lock(mutex_);
    head_ = (head_ + 1) % items_.size();
    --count_;
  }
  notFull_.notify_one();
}

void TStageQueue::Cancel() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  notFull_.notify_all();
  notEmpty_.notify_all();
}

}  // namespace qiro
