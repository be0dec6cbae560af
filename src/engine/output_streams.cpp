// Creating the streams of an output and the settings of their encoders.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/custom_ffmpeg.h"
#include "engine/ffmpeg_exception.h"
#include "media/entry_points.h"
#include "media/logger.h"
#include "media/media_text.h"

namespace qiro {
namespace {

// "start,end,q" entries separated by "/": q > 0 a fixed quantiser, q <= 0 a quality factor.
void ParseRateControlOverride(const std::string& text, AVCodecContext* codec) {
  std::vector<RcOverride> entries;
  std::size_t start = 0;
  // "<=" lets the entry after the last "/" be parsed too. An empty text or a trailing "/" yields
  // an empty entry, which fails the scan.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('/', start), text.size());
    const std::string entry = text.substr(start, end - start);
    int first = 0, last = 0, q = 0;
    char rest = 0;
    // The %c catches trailing text: "0,10,5x" scans 4 items and is rejected, while "0,10,5" scans
    // 3.
    if (std::sscanf(entry.c_str(), "%d,%d,%d%c", &first, &last, &q, &rest) != 3)
      throw FFmpegException("error parsing rc_override");
    RcOverride item{};
    item.start_frame = first;
    item.end_frame = last;
    // Example: "0,100,5" fixes qscale 5 with factor 1.0. "0,100,-80" leaves qscale 0 and sets
    // factor 0.8.
    item.qscale = q > 0 ? q : 0;
    item.quality_factor = q > 0 ? 1.0f : float(-q) / 100.0f;
    entries.push_back(item);
    start = end + 1;
  }
  // The array is built with av_malloc because it is handed to the codec context. The count is set
  // only after the copy succeeds.
  auto* array = static_cast<RcOverride*>(lib::av_malloc(sizeof(RcOverride) * entries.size()));
  if (array == nullptr)
    throw FFmpegException("Not enough memory");
  std::memcpy(array, entries.data(), sizeof(RcOverride) * entries.size());
  codec->rc_override = array;
  codec->rc_override_count = int(entries.size());
}

// A copy the codec context owns and frees.
std::uint16_t* OwnedMatrix(const TQuantMatrix& matrix) {
  // 64 entries make one 8x8 matrix.
  auto* copy = static_cast<std::uint16_t*>(lib::av_malloc(sizeof(std::uint16_t) * 64));
  if (copy == nullptr)
    throw FFmpegException("Not enough memory");
  std::memcpy(copy, matrix.data(), sizeof(std::uint16_t) * 64);
  return copy;
}

template <typename T, typename Terminator>
bool Lists(const T* list, T value, Terminator end) {
  // A null list counts as listing nothing. The terminator value ends the scan.
  for (; list != nullptr && *list != end; ++list) {
    if (*list == value)
      return true;
  }
  return false;
}

// The encoder lists the format and accepts it at this strictness: MJPEG lists limited-range
// YUV too, but takes it only when strictness is below 0.
bool EncoderTakes(const AVCodec& encoder, int strictness, AVPixelFormat format) {
  if (!Lists(encoder.pix_fmts, format, AV_PIX_FMT_NONE))
    return false;
  const bool limitedRangeYuv =
      format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUV422P || format == AV_PIX_FMT_YUV444P;
  // Example: MJPEG with yuv420p is refused at strictness 0 and taken at -1. Every other encoder
  // only needs the format listed.
  return encoder.id != AV_CODEC_ID_MJPEG || strictness < 0 || !limitedRangeYuv;
}

}  // namespace

// The per-type choice is consumed here: bitstream filters, language, disable flag, codec name and
// copy flag are reset, so each such option shapes one stream.
void TCustomFFmpeg::NewStream(TOutputFile& output, AVMediaType type) {
  AVFormatContext* context = output.context.get();
  TStreamChoice& choice = state_.Choice(type);
  TOutputStreamSpec spec;
  spec.streamCopy = choice.streamCopy;
  if (!spec.streamCopy) {
    // A named codec is looked up by name. Otherwise the codec is guessed from the format and URL,
    // except for subtitles, which get no encoder unless one is named.
    if (!choice.codecName.empty()) {
      spec.encoder = FindCodecByName(choice.codecName, type, true);
      spec.encoderByName = true;
    } else if (type != AVMEDIA_TYPE_SUBTITLE) {
      const AVCodecID id =
          lib::av_guess_codec(context->oformat, nullptr, context->url, nullptr, type);
      spec.encoder = lib::avcodec_find_encoder(id);
    }
  }
  AVStream* stream = lib::avformat_new_stream(context, nullptr);
  if (stream == nullptr)
    throw FFmpegException("Could not alloc stream");
  // Only indices below kMaxStreams have a slot in the table. A zero entry keeps the id the library
  // gave.
  if (stream->index < kMaxStreams && state_.streamIds[std::size_t(stream->index)] != 0)
    stream->id = state_.streamIds[std::size_t(stream->index)];
  // The context is built for the chosen encoder, or generically when there is none, as with copy
  // or an unnamed subtitle codec.
  spec.codec.reset(lib::avcodec_alloc_context3(spec.encoder));
  if (!spec.codec)
    throw FFmpegException("avcodec_alloc_context failed");
  spec.codec->codec_type = type;
  if (spec.encoder != nullptr)
    spec.codec->codec_id = spec.encoder->id;
  spec.bitstreamFilters = std::move(choice.bitstreamFilters);
  // The moved-from vector is cleared so the next stream of this type starts with no filters.
  choice.bitstreamFilters.clear();
  if (choice.tag != 0)
    spec.codec->codec_tag = choice.tag;

  switch (type) {
    case AVMEDIA_TYPE_VIDEO:
      NewVideoStream(output, spec, stream);
      break;
    case AVMEDIA_TYPE_AUDIO:
      NewAudioStream(output, spec, stream);
      break;
    default:
      NewSubtitleStream(spec, stream);
      break;
  }

  // The stream describes itself from the start; the set-up refreshes this once the encoder
  // is open.
  lib::avcodec_parameters_from_context(stream->codecpar, spec.codec.get());
  if (!choice.language.empty())
    lib::av_dict_set(&stream->metadata, "language", choice.language.c_str(), 0);
  choice.language.clear();
  choice.disable = false;
  choice.codecName.clear();
  choice.streamCopy = false;
  output.streams.push_back(std::move(spec));
}

void TCustomFFmpeg::NewVideoStream(TOutputFile& output, TOutputStreamSpec& spec, AVStream* stream) {
  TOptionState& state = state_;
  AVCodecContext* codec = spec.codec.get();
  AVCodecContext* defaults = options_.CodecContext(AVMEDIA_TYPE_VIDEO);
  // Bit 1 forces a global header and bit 2 forces local headers. At 0, the format's
  // AVFMT_GLOBALHEADER flag decides. With 2, only local headers are set and the format flag is not
  // consulted.
  const int globalHeader = state.videoGlobalHeader;
  if ((globalHeader & 1) != 0 ||
      (globalHeader == 0 && (output.context->oformat->flags & AVFMT_GLOBALHEADER) != 0)) {
    codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (defaults != nullptr)
      defaults->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  if ((globalHeader & 2) != 0) {
    codec->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
    if (defaults != nullptr)
      defaults->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
  }

  const double aspect = state.frameAspectRatio;
  // Turns display aspect into sample aspect: 16/9 at 720x576 gives 16/9*576/720 = 64/45. Without a
  // frame size, 4:3 pixels are assumed (aspect*3/4).
  const AVRational sampleAspect =
      state.frameWidth * state.frameHeight != 0
          ? lib::av_d2q(aspect * state.frameHeight / state.frameWidth, 255)
          : lib::av_d2q(aspect * 3 / 4, 255);
  codec->sample_aspect_ratio = sampleAspect;
  stream->sample_aspect_ratio = sampleAspect;

  if (!spec.streamCopy) {
    AVRational rate = state.frameRate;
    // An unset rate falls back to 25 fps.
    if (rate.num == 0 || rate.den == 0)
      rate = {25, 1};
    ApplyEncoderOptions(codec);
    const AVCodec* encoder = spec.encoder;
    // The encoder's listed rate nearest to the request replaces it, unless -force_fps is set.
    if (encoder != nullptr && encoder->supported_framerates != nullptr && !state.forceFrameRate) {
      rate = encoder->supported_framerates[lib::av_find_nearest_q_idx(
          rate, encoder->supported_framerates)];
    }
    // The time base is the inverse of the rate: 25/1 gives 1/25.
    codec->time_base = av_inv_q(rate);
    codec->framerate = rate;
    codec->width = state.frameWidth;
    codec->height = state.frameHeight;

    AVPixelFormat format = AVPixelFormat(state.framePixelFormat);
    // If the encoder does not take the requested format, the first listed format it does take is
    // used. If it takes none, the requested format stays.
    if (encoder != nullptr && encoder->pix_fmts != nullptr &&
        !EncoderTakes(*encoder, codec->strict_std_compliance, format)) {
      for (const AVPixelFormat* listed = encoder->pix_fmts; *listed != AV_PIX_FMT_NONE; ++listed) {
        if (EncoderTakes(*encoder, codec->strict_std_compliance, *listed)) {
          format = *listed;
          break;
        }
      }
    }
    codec->pix_fmt = format;
    if (NtscDvNeeds411(*codec))
      codec->pix_fmt = AV_PIX_FMT_YUV411P;

    if (state.intraOnly)
      codec->gop_size = 0;
    // -sameq with qscale 0 still sets fixed quality, giving global_quality 0. Otherwise qscale 2
    // gives 2*FF_QP2LAMBDA.
    if (state.videoQScale != 0 || state.sameQuality) {
      codec->flags |= AV_CODEC_FLAG_QSCALE;
      codec->global_quality = int(std::lround(FF_QP2LAMBDA * state.videoQScale));
    }
    if (state.intraMatrix)
      codec->intra_matrix = OwnedMatrix(*state.intraMatrix);
    if (state.interMatrix)
      codec->inter_matrix = OwnedMatrix(*state.interMatrix);
    if (state.rcOverride)
      ParseRateControlOverride(*state.rcOverride, codec);
    // A zero occupancy is set to three quarters of the buffer in integer arithmetic: 1835008 gives
    // 1376256.
    if (codec->rc_initial_buffer_occupancy == 0)
      codec->rc_initial_buffer_occupancy = codec->rc_buffer_size * 3 / 4;
    // The value is stored with 8 subtracted: -dc 8 gives 0, and 10 gives 2.
    codec->intra_dc_precision = state.intraDcPrecision - 8;
    if (state.psnr)
      codec->flags |= AV_CODEC_FLAG_PSNR;
    if (state.pass == 1)
      codec->flags |= AV_CODEC_FLAG_PASS1;
    else if (state.pass == 2)
      codec->flags |= AV_CODEC_FLAG_PASS2;
  }
  // This is reset after every video stream, copies included, so -pix_fmt applies to one stream
  // only.
  state.framePixelFormat = AV_PIX_FMT_NONE;
}

void TCustomFFmpeg::NewAudioStream(TOutputFile& output, TOutputStreamSpec& spec, AVStream*) {
  TOptionState& state = state_;
  AVCodecContext* codec = spec.codec.get();
  if ((output.context->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
    codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (AVCodecContext* defaults = options_.CodecContext(AVMEDIA_TYPE_AUDIO))
      defaults->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  // The layout is cleared first; each branch below then sets it again.
  lib::av_channel_layout_uninit(&codec->ch_layout);
  if (spec.streamCopy) {
    lib::av_channel_layout_default(&codec->ch_layout, state.audioChannels);
    codec->sample_rate = state.audioSampleRate;
  } else {
    ApplyEncoderOptions(codec);
    if (state.audioQScale > -99999) {
      codec->flags |= AV_CODEC_FLAG_QSCALE;
      codec->global_quality = int(std::lround(FF_QP2LAMBDA * state.audioQScale));
    }
    // The layout is kept only when it has the channel count asked for.
    const std::uint64_t layout = state.audioChannelLayout;
    // Example: a two-bit mask with 2 channels asked is kept. With 6 channels asked, the default
    // 6-channel layout is used instead.
    if (layout != 0 && __builtin_popcountll(layout) == state.audioChannels)
      lib::av_channel_layout_from_mask(&codec->ch_layout, layout);
    else
      lib::av_channel_layout_default(&codec->ch_layout, state.audioChannels);

    const AVCodec* encoder = spec.encoder;
    AVSampleFormat format = AVSampleFormat(state.audioSampleFormat);
    // An unlisted format, such as the result of an unknown -sample_fmt name, becomes the encoder's
    // first listed format.
    if (encoder != nullptr && encoder->sample_fmts != nullptr &&
        !Lists(encoder->sample_fmts, format, AV_SAMPLE_FMT_NONE)) {
      format = encoder->sample_fmts[0];
    }
    codec->sample_fmt = format;
    codec->sample_rate = state.audioSampleRate;
    if (encoder != nullptr && encoder->supported_samplerates != nullptr) {
      int nearest = encoder->supported_samplerates[0];
      // The closest listed rate wins, and a tie keeps the earlier one. The list ends at 0. Asking
      // 44000 from {48000, 44100} gives 44100.
      for (const int* rate = encoder->supported_samplerates; *rate != 0; ++rate) {
        if (std::abs(*rate - codec->sample_rate) < std::abs(nearest - codec->sample_rate))
          nearest = *rate;
      }
      if (nearest != codec->sample_rate) {
        TFFLogger::Instance().LogFmt(
            this, llWarning, "Requested sampling rate unsupported using closest supported (%d)",
            nearest);
        codec->sample_rate = nearest;
      }
    }
  }
  // The time base is one sample, such as 1/44100. A rate of zero or below gives 1/1, so the
  // denominator is never zero.
  codec->time_base = {1, codec->sample_rate > 0 ? codec->sample_rate : 1};
}

void TCustomFFmpeg::NewSubtitleStream(TOutputStreamSpec& spec, AVStream*) {
  // Subtitle streams get only the shared encoder options.
  if (!spec.streamCopy)
    ApplyEncoderOptions(spec.codec.get());
}

}  // namespace qiro
