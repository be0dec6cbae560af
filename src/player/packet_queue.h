#pragma once

#include <atomic>
#include <cstdint>

#include "media/library_headers.h"
#include "player/sdl_sync.h"

namespace qiro::player {

// Bytes a queued packet costs beyond its data; the queue limits count it.
inline constexpr int kPacketNodeBytes = 72;

// The packet that tells a decoder to flush; its data is the text "FLUSH".
AVPacket& FlushPacket();
void PrepareFlushPacket();
bool IsFlushPacket(const AVPacket& packet);

// Packets of one stream between the read thread and a decoder.
class TPacketQueue {
 public:
  TPacketQueue() = default;
  TPacketQueue(const TPacketQueue&) = delete;
  TPacketQueue& operator=(const TPacketQueue&) = delete;
  ~TPacketQueue();

  // Takes the packet's contents (the source is left empty); the flush and empty packets are
  // queued as they are. -1 when the data cannot be made the queue's own.
  int Put(AVPacket& packet);
  // 1: a packet was moved into `packet`; 0: none (not blocking); -1: aborted.
  int Get(AVPacket& packet, bool block);
  void Flush();
  void Abort();
  // Clears the abort flag (a queue is reused when its stream opens again).
  void Start();

  int Count() const { return count_.load(); }
  std::int64_t Bytes() const { return bytes_.load(); }
  bool Aborted() const { return abort_.load(); }

 private:
  struct TNode {
    AVPacket packet;
    TNode* next;
  };
  void FreeNodes(TNode* list, bool unref);

  TSdlMutex mutex_;
  TSdlCond cond_;
  TNode* first_ = nullptr;
  TNode* last_ = nullptr;
  TNode* spare_ = nullptr;  // nodes kept for reuse, so queuing allocates only while growing
  std::atomic<int> count_{0};
  std::atomic<std::int64_t> bytes_{0};
  std::atomic<bool> abort_{false};
};

}  // namespace qiro::player
