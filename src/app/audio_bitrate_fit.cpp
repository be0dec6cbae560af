/*
 * Finds an audio bit rate the named encoder really accepts. It opens a throwaway encoder context
 * with the given sample rate and channel count, first at the requested rate. If that fails, it
 * tries the offered rates in order of closeness and returns the first that opens.
 */
#include "app/audio_bitrate_fit.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "engine/legacy_options.h"
#include "media/av_ptr.h"
#include "media/entry_points.h"
#include "media/loader.h"

namespace qiro {
namespace {

// Opens the encoder as a conversion would with these values, and closes it again.
bool EncoderOpens(const AVCodec* encoder, int sampleRate, int channels, int bitrate) {
  TCodecContextPtr context(lib::avcodec_alloc_context3(encoder));
  if (!context)
    return false;
  context->sample_rate = sampleRate;
  lib::av_channel_layout_default(&context->ch_layout, channels);
  // Uses the encoder's first listed sample format, or S16 when it lists none.
  context->sample_fmt =
      encoder->sample_fmts != nullptr ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  context->bit_rate = bitrate;
  context->time_base = {1, sampleRate};
  // Opening happens under CodecLock(), one at a time with the other holders of that lock.
  std::lock_guard lock(CodecLock());
  return lib::avcodec_open2(context.get(), encoder, nullptr) >= 0;
}

}  // namespace

int FitAudioBitrate(const std::string& encoderName, int sampleRate, int channels, int bitrate,
                    std::span<const int> offered) {
  if (sampleRate <= 0 || channels <= 0 || bitrate <= 0 || offered.empty() ||
      !FFLoader().IsLoaded(LibAVCodec) || !FFLoader().IsLoaded(LibAVUtil)) {
    // Bad values, no offers, or libraries not loaded return the requested rate unchanged.
    return bitrate;
  }
  const AVCodec* encoder =
      lib::avcodec_find_encoder_by_name(CurrentCodecName(encoderName, true).c_str());
  if (encoder == nullptr || encoder->type != AVMEDIA_TYPE_AUDIO ||
      EncoderOpens(encoder, sampleRate, channels, bitrate)) {
    return bitrate;
  }
  std::vector<int> candidates(offered.begin(), offered.end());
  // Example: for 320000 with 256000 and 384000 offered, both are 64000 away, so 256000 is tried
  // first.
  std::stable_sort(candidates.begin(), candidates.end(), [bitrate](int a, int b) {
    const long long da = std::llabs((long long)a - bitrate);
    const long long db = std::llabs((long long)b - bitrate);
    return da != db ? da < db : a < b;
  });
  for (const int candidate : candidates) {
    // The requested rate is skipped because it already failed to open.
    if (candidate != bitrate && candidate > 0 &&
        EncoderOpens(encoder, sampleRate, channels, candidate)) {
      return candidate;
    }
  }
  return bitrate;
}

}  // namespace qiro
