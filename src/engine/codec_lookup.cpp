// Codecs chosen by name, for input decoders and output encoders.
#include "engine/custom_ffmpeg.h"
#include "engine/ffmpeg_exception.h"
#include "engine/legacy_options.h"
#include "media/entry_points.h"
#include "media/media_text.h"

namespace qiro {

// An empty name gives null with no error; any other name is translated by CurrentCodecName before
// the lookup, while messages quote it as given.
const AVCodec* TCustomFFmpeg::FindCodecByName(const std::string& name, AVMediaType type,
                                              bool encoder) const {
  if (name.empty())
    return nullptr;
  const char* kind = encoder ? "encoder" : "decoder";
  const std::string current = CurrentCodecName(name, encoder);
  const AVCodec* codec = encoder ? lib::avcodec_find_encoder_by_name(current.c_str())
                                 : lib::avcodec_find_decoder_by_name(current.c_str());
  if (codec == nullptr)
    throw FFmpegException(Format("Unknown %s '%s'", kind, name.c_str()));
  // A codec of another media type is refused, e.g. an audio encoder named for a video stream.
  if (codec->type != type)
    throw FFmpegException(Format("Invalid %s type '%s'", kind, name.c_str()));
  // Strictness comes from the generic context of that media type; without one it is normal
  // compliance, so experimental codecs are refused.
  const AVCodecContext* defaults = options_.CodecContext(type);
  const int strictness =
      defaults != nullptr ? defaults->strict_std_compliance : FF_COMPLIANCE_NORMAL;
  if ((codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) != 0 &&
      strictness > FF_COMPLIANCE_EXPERIMENTAL) {
    std::string text = Format(
        "%s '%s' is experimental and might produce bad results.\r\n"
        "Add '-strict experimental' if you want to use it.",
        kind, codec->name);
    // The default codec for the same id is suggested only when it is not experimental.
    const AVCodec* other =
        encoder ? lib::avcodec_find_encoder(codec->id) : lib::avcodec_find_decoder(codec->id);
    if (other != nullptr && (other->capabilities & AV_CODEC_CAP_EXPERIMENTAL) == 0)
      text += Format("\r\nOr use the non experimental %s '%s'.", kind, other->name);
    throw FFmpegException(text);
  }
  return codec;
}

}  // namespace qiro
