#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

#include "media/av_ptr.h"

namespace qiro {

struct TInputStream;

// What one stage of the transcode loop hands to the next, in the order the one-thread loop
// would have done the work.
struct TStageItem {
  enum TKind : std::uint8_t {
    siPicture,     // a decoded picture of `input`
    siPacketDone,  // a packet was read and handled: the place for a progress report
    siFailure,     // the stage before failed with `error`; nothing follows
    siEnd,         // the inputs are read, decoders drained and the other encoders flushed
  };
  TKind kind = siPicture;
  TInputStream* input = nullptr;
  TFramePtr frame;                // the picture; the frame object stays with the item
  std::int64_t pts = 0;           // µs: the input stream's time when the picture was decoded
  int frameNumber = 0;            // the task's count of decoded pictures, this one included
  bool beforeStart = false;       // before the output's start position: hooked, not encoded
  bool hookedBeforeStop = false;  // the hook was done with it before a stop: it is encoded
  int file = 0;                   // siPacketDone: the input the packet came from
  std::exception_ptr error;       // siFailure
};

// A bounded queue between two stages, one producer and one consumer. Its items are made once
// and reused, their frames included; a slot is filled and emptied in place. Cancelling wakes
// both sides for good.
class TStageQueue {
 public:
  explicit TStageQueue(int capacity);
  TStageQueue(const TStageQueue&) = delete;
  TStageQueue& operator=(const TStageQueue&) = delete;

  // The next free item to fill, waiting while the queue is full; null once cancelled.
  TStageItem* BeginPush();
  void EndPush();
  // The oldest filled item, waiting while the queue is empty; null once cancelled.
  TStageItem* BeginPop();
  // The popped item is handed back; its picture is let go.
  void EndPop();
  void Cancel();

 private:
  std::mutex mutex_;
  std::condition_variable notFull_;
  std::condition_variable notEmpty_;
  std::vector<TStageItem> items_;
  std::size_t head_ = 0;  // oldest filled
  std::size_t count_ = 0;
  bool cancelled_ = false;
};

}  // namespace qiro
