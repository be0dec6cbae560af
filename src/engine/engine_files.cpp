/*
 * Helpers for setting up media streams: the lowres level a decoder can honour, the NTSC DV
 * pixel-format check, and the deleter that closes an output's I/O before freeing its format
 * context.
 */
#include "engine/engine_files.h"

#include <algorithm>

#include "media/entry_points.h"

namespace qiro {

int DecoderLowres(const AVCodecContext* videoDefaults, const AVCodec* chosen, AVCodecID id) {
  const AVCodec* decoder = chosen != nullptr ? chosen : lib::avcodec_find_decoder(id);
  if (videoDefaults == nullptr || decoder == nullptr)
    return 0;
  // For example, lowres 3 with max_lowres 2 gives 2, and a negative lowres gives 0.
  return std::clamp(videoDefaults->lowres, 0, int(decoder->max_lowres));
}

bool NtscDvNeeds411(const AVCodecContext& encoder) {
  return encoder.codec_id == AV_CODEC_ID_DVVIDEO && encoder.pix_fmt == AV_PIX_FMT_YUV420P &&
         encoder.height == 480;
}

void TOutputContextFree::operator()(AVFormatContext* context) const {
  if (context->oformat != nullptr && (context->oformat->flags & AVFMT_NOFILE) == 0)
    CloseOutputIO(&context->pb);
  lib::avformat_free_context(context);
}

}  // namespace qiro
