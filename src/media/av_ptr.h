#pragma once

#include <memory>
#include <mutex>

#include "media/entry_points.h"
#include "media/loader.h"

namespace qiro {

// Owning pointers for the libraries' objects, freed through the entry points.
struct TAvFree {
  void operator()(void* memory) const { lib::av_free(memory); }
};
struct TFrameFree {
  void operator()(AVFrame* frame) const { lib::av_frame_free(&frame); }
};
struct TPacketFree {
  void operator()(AVPacket* packet) const { lib::av_packet_free(&packet); }
};
// Codecs are closed under the codec lock only, so the deleter takes it: never let a codec
// context go while holding the lock.
struct TCodecContextFree {
  void operator()(AVCodecContext* context) const {
    std::lock_guard lock(CodecLock());
    lib::avcodec_free_context(&context);
  }
};
struct TFormatContextFree {
  void operator()(AVFormatContext* context) const { lib::avformat_free_context(context); }
};
struct TScaleContextFree {
  void operator()(SwsContext* context) const { lib::sws_freeContext(context); }
};
struct TDictionaryFree {
  void operator()(AVDictionary* dictionary) const { lib::av_dict_free(&dictionary); }
};

template <typename T = unsigned char>
using TAvBuffer = std::unique_ptr<T, TAvFree>;
using TFramePtr = std::unique_ptr<AVFrame, TFrameFree>;
using TPacketPtr = std::unique_ptr<AVPacket, TPacketFree>;
using TCodecContextPtr = std::unique_ptr<AVCodecContext, TCodecContextFree>;
using TFormatContextPtr = std::unique_ptr<AVFormatContext, TFormatContextFree>;
using TScaleContextPtr = std::unique_ptr<SwsContext, TScaleContextFree>;
using TDictionaryPtr = std::unique_ptr<AVDictionary, TDictionaryFree>;

}  // namespace qiro
