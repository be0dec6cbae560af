// Opening an input: the demuxer, its streams analysed, the start position, and the input's
// facts copied back into the pending state.
#include <mutex>
#include <utility>

#include "engine/custom_ffmpeg.h"
#include "engine/ffmpeg_exception.h"
#include "media/display_rotation.h"
#include "media/entry_points.h"
#include "media/loader.h"
#include "media/logger.h"
#include "media/media_text.h"
#include "media/unicode_protocol.h"

namespace qiro {
namespace {

// The pending values that demuxers of raw data need to know.
TDictionaryPtr FormatParameters(const TOptionState& state) {
  // Sample rate and channels are always set, zero included; the other keys only when the pending
  // value is known. The returned pointer owns the dictionary.
  AVDictionary* parameters = nullptr;
  const auto set = [&](const char* key, const std::string& value) {
    lib::av_dict_set(&parameters, key, value.c_str(), 0);
  };
  set("sample_rate", std::to_string(state.audioSampleRate));
  set("channels", std::to_string(state.audioChannels));
  // A rate with a zero part, such as 0/0 or 25/0, is left out instead of being passed as "25/0".
  if (state.frameRate.num != 0 && state.frameRate.den != 0) {
    set("framerate", Format("%d/%d", state.frameRate.num, state.frameRate.den));
  }
  if (state.frameWidth != 0 && state.frameHeight != 0) {
    set("video_size", Format("%dx%d", state.frameWidth, state.frameHeight));
  }
  if (state.framePixelFormat != AV_PIX_FMT_NONE) {
    // An unknown format number gives a null name, and the key is then skipped.
    if (const char* name = lib::av_get_pix_fmt_name(AVPixelFormat(state.framePixelFormat)))
      set("pixel_format", name);
  }
  if (state.videoChannel != 0)
    set("channel", std::to_string(state.videoChannel));
  if (state.tvStandard)
    set("standard", *state.tvStandard);
  return TDictionaryPtr(parameters);
}

// Width / height as a number, from the stream's or else the codec's sample aspect ratio.
float FrameAspectOf(const AVStream* stream) {
  const AVCodecParameters* codec = stream->codecpar;
  const AVRational sar = stream->sample_aspect_ratio.num != 0 ? stream->sample_aspect_ratio
                                                              : codec->sample_aspect_ratio;
  // An unset or n/0 ratio counts as 0, meaning no correction of the pixel shape.
  const double number = sar.num != 0 && sar.den != 0 ? av_q2d(sar) : 0;
  // With no frame size, the result is the sample aspect itself, or 4/3 when that is unknown too.
  if (codec->width * codec->height == 0)
    return number == 0 ? 4.0f / 3.0f : float(number);
  // Example: 720x480 with a sample aspect of 8/9 gives 1.5 * 0.889 = 1.333; with no sample aspect
  // it is 1.5.
  const double ratio = double(codec->width) / codec->height;
  return float(number == 0 ? ratio : ratio * number);
}

}  // namespace

// Returns false with lastError_ set for a failed open, missing program or failed analysis; throws
// for too many inputs, an unknown format name, a failed allocation or an unknown stream type.
bool TCustomFFmpeg::OpenInput(const std::string& fileName) {
  TOptionState& state = state_;
  if (InputCount() >= kMaxFiles)
    throw FFmpegException(Format("Too many input files (at most %d)", kMaxFiles));

  const AVInputFormat* format = nullptr;
  if (!state.formatName.empty()) {
    // The name applies to this input only, also when it is unknown.
    const std::string name = std::exchange(state.formatName, std::string());
    format = lib::av_find_input_format(name.c_str());
    if (format == nullptr)
      throw FFmpegException(Format("Unknown input format: \"%s\"", name.c_str()));
  }

  // Pending codec names and the video channel apply to this input only, however it ends.
  struct TClearPerInput {
    TOptionState& state;
    ~TClearPerInput() {
      state.video.codecName.clear();
      state.audio.codecName.clear();
      state.subtitle.codecName.clear();
      state.videoChannel = 0;
    }
  } clearPerInput{state};

  TInputFile input;
  AVFormatContext* context = lib::avformat_alloc_context();
  if (context == nullptr)
    throw FFmpegException("avformat_alloc_context failed");
  TInputFilePtr owner(context);  // freed on every failure below
  TDictionaryPtr parameters = FormatParameters(state);
  if (AVFormatContext* defaults = options_.FormatContext())
    options_.SetContextOpts(context, defaults, AV_OPT_FLAG_DECODING_PARAM);

  // The slots are video, audio and subtitle in that order; the stream loop below hands the same
  // slots to the matching streams. A bad codec name ends the call with false, not with an
  // exception.
  const AVCodec* decoders[3] = {};
  try {
    decoders[0] = FindCodecByName(state.video.codecName, AVMEDIA_TYPE_VIDEO, false);
    decoders[1] = FindCodecByName(state.audio.codecName, AVMEDIA_TYPE_AUDIO, false);
    decoders[2] = FindCodecByName(state.subtitle.codecName, AVMEDIA_TYPE_SUBTITLE, false);
  } catch (const FFmpegException& error) {
    lastError_ = error.what();
    return false;
  }
  context->video_codec = decoders[0];
  context->audio_codec = decoders[1];
  context->subtitle_codec = decoders[2];
  context->video_codec_id = decoders[0] != nullptr ? decoders[0]->id : AV_CODEC_ID_NONE;
  context->audio_codec_id = decoders[1] != nullptr ? decoders[1]->id : AV_CODEC_ID_NONE;
  context->subtitle_codec_id = decoders[2] != nullptr ? decoders[2]->id : AV_CODEC_ID_NONE;
  context->flags |= AVFMT_FLAG_NONBLOCK;
  // Set after the decoder ids, so it wins over a named video decoder's id.
  if (state.pgmyuv)
    context->video_codec_id = AV_CODEC_ID_PGMYUV;

  const std::string libraryName = WrapFileName(fileName);
  // The open takes the raw dictionary and leaves in it the entries no demuxer used; taking them
  // back here frees them on every return.
  AVDictionary* unusedParameters = parameters.release();
  owner.release();  // the open frees the context when it fails
  const int opened = OpenInputFile(&context, libraryName, format, &unusedParameters);
  parameters.reset(unusedParameters);
  if (opened < 0) {
    lastError_ = ErrorToText(fileName, opened);
    return false;
  }
  input.context.reset(context);

  // Every stream is first discarded, then only the streams of the matching program are turned back
  // on; programs with other ids are dropped. The id is cleared only when it was found.
  if (state.programId != 0) {
    bool found = false;
    for (unsigned i = 0; i < context->nb_streams; ++i)
      context->streams[i]->discard = AVDISCARD_ALL;
    for (unsigned p = 0; p < context->nb_programs; ++p) {
      AVProgram* program = context->programs[p];
      if (program->id != state.programId) {
        program->discard = AVDISCARD_ALL;
        continue;
      }
      found = true;
      for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
        context->streams[program->stream_index[k]]->discard = AVDISCARD_DEFAULT;
    }
    if (!found) {
      lastError_ = "Specified program id not found";
      return false;
    }
    state.programId = 0;
  }

  int analysed = 0;
  {
    // Stream analysis runs under the shared codec lock.
    std::lock_guard lock(CodecLock());
    analysed = lib::avformat_find_stream_info(context, nullptr);
  }
  // With a negative verbose level a failed analysis is not fatal, and the input goes on with
  // whatever was found.
  if (analysed < 0 && state.verbose >= 0) {
    lastError_ = fileName + ": could not find codec parameters";
    TFFLogger::Instance().Log(this, llVerbose, lastError_);
    return false;
  }

  // Times are in microseconds. Example: a start of 5,000,000 in a file whose own start is
  // 1,400,000 seeks to 6,400,000. A failed seek is only logged, and only when verbose is above
  // zero.
  std::int64_t timestamp = state.startTime;
  if (context->start_time != AV_NOPTS_VALUE)
    timestamp += context->start_time;
  if (state.startTime != 0) {
    if (lib::av_seek_frame(context, -1, timestamp, AVSEEK_FLAG_BACKWARD) < 0 && state.verbose > 0) {
      TFFLogger::Instance().LogFmt(this, llVerbose, "%s: could not seek to position %0.3f",
                                   fileName.c_str(), double(timestamp) / 1000000.0);
    }
  }
  input.startTime = state.startTime;
  state.startTime = 0;  // applies to this input only

  // The index this input takes once it is appended at the end.
  const int inputIndex = InputCount();
  input.decoders.assign(context->nb_streams, nullptr);
  input.tsScale = state.tsScale[std::size_t(inputIndex)];
  // When an input has several streams of one type, the pending facts end as those of the last such
  // stream.
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    AVStream* stream = context->streams[i];
    AVCodecParameters* codec = stream->codecpar;
    switch (codec->codec_type) {
      case AVMEDIA_TYPE_VIDEO: {
        // A decoder at reduced resolution gives smaller pictures: they set the pending size.
        const int lowres =
            DecoderLowres(options_.CodecContext(AVMEDIA_TYPE_VIDEO), decoders[0], codec->codec_id);
        // The shift rounds up: a height of 1081 with lowres 1 gives 541, and 1080 with lowres 2
        // gives 270.
        state.frameHeight = AV_CEIL_RSHIFT(codec->height, lowres);
        state.frameWidth = AV_CEIL_RSHIFT(codec->width, lowres);
        state.frameAspectRatio = FrameAspectOf(stream);
        // The run turns pictures recorded sideways upright: the size is the one shown.
        if (TurnSwapsSides(UprightTurn(stream))) {
          // Example: 1920x1080 at 1.778 becomes 1080x1920 at 0.5625.
          std::swap(state.frameWidth, state.frameHeight);
          if (state.frameAspectRatio > 0)
            state.frameAspectRatio = 1 / state.frameAspectRatio;
        }
        // The default is written into the stream's own parameters, not only into the pending
        // state.
        if (codec->format == AV_PIX_FMT_NONE)
          codec->format = AV_PIX_FMT_YUV420P;
        state.framePixelFormat = codec->format;
        state.frameRate = stream->r_frame_rate;
        input.decoders[i] = decoders[0];
        if (state.video.disable)
          stream->discard = AVDISCARD_ALL;
        else if (state.videoDiscard != 0)
          stream->discard = AVDiscard(state.videoDiscard);
        break;
      }
      case AVMEDIA_TYPE_AUDIO:
        // Only a native channel order has a bit mask; other orders leave the layout at 0 with the
        // channel count kept.
        state.audioChannelLayout =
            codec->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? codec->ch_layout.u.mask : 0;
        state.audioChannels = codec->ch_layout.nb_channels;
        state.audioSampleRate = codec->sample_rate;
        state.audioSampleFormat = codec->format;
        input.decoders[i] = decoders[1];
        if (state.audio.disable)
          stream->discard = AVDISCARD_ALL;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        input.decoders[i] = decoders[2];
        if (state.subtitle.disable)
          stream->discard = AVDISCARD_ALL;
        break;
      case AVMEDIA_TYPE_DATA:
      case AVMEDIA_TYPE_ATTACHMENT:
        break;
      default:
        // The throw leaves input and its context to be released as the frame unwinds.
        throw FFmpegException("invalid codec_type");
    }
  }

  // Without copied timestamps the seek target is subtracted. Example: an input offset of 0 and a
  // target of 6,400,000 give -6,400,000.
  input.tsOffset = state.inputTsOffset - (state.copyTimestamps ? 0 : timestamp);
  if (state.verbose >= 0)
    lib::av_dump_format(context, inputIndex, libraryName.c_str(), 0);
  // The input must be in the list before the total duration is worked out again.
  inputs_.push_back(std::move(input));
  UpdateTotalDuration();
  return true;
}

}  // namespace qiro
