/*
 * A linked FIFO of packets guarded by an SDL mutex, whose condition wakes a blocked Get when Put
 * adds a node or Abort is called. Removed nodes go onto a spare list for Put to reuse, and only
 * the destructor frees that list. A single static flush packet, recognised by its data pointer,
 * marks a seek and is queued without reference counting.
 */
#include "player/packet_queue.h"

#include <cstring>

#include "media/entry_points.h"

namespace qiro::player {
namespace {

char kFlushText[] = "FLUSH";

}  // namespace

AVPacket& FlushPacket() {
  static AVPacket packet{};
  return packet;
}

// Until this runs, the static packet has null data and would be taken for a drain packet.
void PrepareFlushPacket() {
  AVPacket& packet = FlushPacket();
  std::memset(&packet, 0, sizeof packet);
  packet.pts = packet.dts = AV_NOPTS_VALUE;
  packet.pos = -1;
  packet.data = reinterpret_cast<std::uint8_t*>(kFlushText);
}

bool IsFlushPacket(const AVPacket& packet) {
  return packet.data == reinterpret_cast<std::uint8_t*>(kFlushText);
}

TPacketQueue::~TPacketQueue() {
  Flush();
  FreeNodes(spare_, false);
}

void TPacketQueue::FreeNodes(TNode* list, bool unref) {
  while (list != nullptr) {
    TNode* next = list->next;
    // The flush packet owns no buffer, so it is never unreferenced.
    if (unref && !IsFlushPacket(list->packet))
      lib::av_packet_unref(&list->packet);
    lib::av_free(list);
    list = next;
  }
}

int TPacketQueue::Put(AVPacket& packet) {
  // Flush and drain packets carry no buffer and are copied as they are; all others are made
  // reference-counted so the node can own their data.
  const bool plain = IsFlushPacket(packet) || packet.data == nullptr;
  if (!plain && packet.buf == nullptr && lib::av_packet_make_refcounted(&packet) < 0)
    return -1;
  TSdlLock lock(mutex_);
  TNode* node = spare_;
  if (node != nullptr) {
    spare_ = node->next;
  } else {
    node = static_cast<TNode*>(lib::av_malloc(sizeof(TNode)));
    if (node == nullptr)
      return -1;
  }
  if (plain) {
    node->packet = packet;
  } else {
    std::memset(&node->packet, 0, sizeof node->packet);
    lib::av_packet_move_ref(&node->packet, &packet);
  }
  node->next = nullptr;
  if (last_ == nullptr)
    first_ = node;
  else
    last_->next = node;
  last_ = node;
  count_ += 1;
  // bytes_ counts each packet's size plus kPacketNodeBytes for its node.
  bytes_ += node->packet.size + kPacketNodeBytes;
  cond_.Signal();
  return 0;
}

int TPacketQueue::Get(AVPacket& packet, bool block) {
  TSdlLock lock(mutex_);
  for (;;) {
    if (abort_)
      return -1;
    if (TNode* node = first_) {
      first_ = node->next;
      if (first_ == nullptr)
        last_ = nullptr;
      count_ -= 1;
      bytes_ -= node->packet.size + kPacketNodeBytes;
      packet = node->packet;  // the node's reference moves to the caller
      // The emptied node goes onto the spare list for Put to reuse.
      node->next = spare_;
      spare_ = node;
      return 1;
    }
    // A non-blocking caller gets 0 on an empty queue, and AudioDecodeFrame treats that as silence.
    if (!block)
      return 0;
    cond_.Wait(mutex_);
  }
}

void TPacketQueue::Flush() {
  TSdlLock lock(mutex_);
  FreeNodes(first_, true);
  first_ = last_ = nullptr;
  count_ = 0;
  bytes_ = 0;
}

// Wakes a blocked Get, which then returns -1. Queued packets stay until Flush.
void TPacketQueue::Abort() {
  TSdlLock lock(mutex_);
  abort_ = true;
  cond_.Signal();
}

// Clears only the abort flag; packets already queued remain.
void TPacketQueue::Start() {
  TSdlLock lock(mutex_);
  abort_ = false;
}

}  // namespace qiro::player
