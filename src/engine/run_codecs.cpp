// The set-up of each output stream: stream copy, or an encoder fed by a decoder and, for video,
// a filter graph; then the encoders and decoders are opened.
#include <algorithm>
#include <climits>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/custom_ffmpeg.h"
#include "engine/ffmpeg_exception.h"
#include "media/display_rotation.h"
#include "media/entry_points.h"
#include "media/loader.h"
#include "media/logger.h"
#include "media/media_text.h"

namespace qiro {
namespace {

std::string TypeText(AVMediaType type) {
  return MediaTypeToText(type);
}

// Frees through avfilter_inout_free, which takes the pointer's address and frees the whole list
// starting at that entry.
struct TInOutFree {
  void operator()(AVFilterInOut* inOut) const { lib::avfilter_inout_free(&inOut); }
};
using TInOutPtr = std::unique_ptr<AVFilterInOut, TInOutFree>;

// Builds a one-entry list naming pad 0 of filter, for avfilter_graph_parse_ptr. It is null when
// the entry cannot be allocated.
TInOutPtr InOut(const char* name, AVFilterContext* filter) {
  TInOutPtr inOut(lib::avfilter_inout_alloc());
  if (inOut) {
    inOut->name = lib::av_strdup(name);
    inOut->filter_ctx = filter;
    inOut->pad_idx = 0;
  }
  return inOut;
}

}  // namespace

// Copies the source stream's codec parameters unchanged, after refusing any setting that needs
// decoded frames: hooks or previews for video, or a volume other than 256 for audio. Media types
// other than video, audio and subtitle are refused.
void TCustomFFmpeg::SetupStreamCopy(TOutputStream& output) {
  const AVStream* source = output.source->stream;
  const AVCodecParameters* input = source->codecpar;
  AVCodecParameters* copy = output.stream->codecpar;
  // Rejects an extradata size that would pass INT_MAX once AV_INPUT_BUFFER_PADDING_SIZE is added
  // to it.
  if (input->extradata_size > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE)
    throw FFmpegException("icodec.extradata_size is invalid (too large)");
  switch (input->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      if (HasHook())
        throw FFmpegException(
            "-vcodec copy and CustomHook are incompatible (frames are not decoded)");
      if (PreviewSwitches() != 0)
        throw FFmpegException(
            "-vcodec copy and PostHooks are incompatible (frames are not decoded)");
      break;
    case AVMEDIA_TYPE_AUDIO:
      if (state_.audioVolume != 256)
        throw FFmpegException("-acodec copy and -vol are incompatible (frames are not decoded)");
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      break;
    default:
      throw FFmpegException("invalid codec_type of output stream");
  }
  // Both are read before the copy: the tag set on the encoder context and the stream's own aspect
  // ratio decide what replaces the copied values.
  const std::uint32_t ownTag = output.Codec()->codec_tag;
  const AVRational aspect = output.stream->sample_aspect_ratio;
  if (lib::avcodec_parameters_copy(copy, input) < 0)
    throw FFmpegException("av_mallocz fail");
  // The input's tag, where the muxer knows it for the same codec or has none of its own.
  const AVOutputFormat* format = Output(output.file)->oformat;
  // A tag set on the output wins. Otherwise the copied tag is cleared, leaving the choice to the
  // muxer, when the muxer's table maps that tag to another codec and has a tag of its own for this
  // one.
  if (ownTag != 0) {
    copy->codec_tag = ownTag;
  } else if (format->codec_tag != nullptr &&
             lib::av_codec_get_id(format->codec_tag, input->codec_tag) != input->codec_id &&
             lib::av_codec_get_tag(format->codec_tag, input->codec_id) != 0) {
    copy->codec_tag = 0;
  }
  if (input->codec_type == AVMEDIA_TYPE_AUDIO &&
      ((input->block_align == 1 && input->codec_id == AV_CODEC_ID_MP3) ||
       input->codec_id == AV_CODEC_ID_AC3)) {
    copy->block_align = 0;
  }
  if (input->codec_type == AVMEDIA_TYPE_VIDEO) {
    // An aspect ratio set on the output wins over the source stream's.
    output.stream->sample_aspect_ratio = aspect.num != 0 ? aspect : source->sample_aspect_ratio;
    // The muxer refuses a stream whose two aspect ratios disagree.
    if (aspect.num != 0)
      copy->sample_aspect_ratio = aspect;
  }
  output.stream->time_base = source->time_base;
}

// Builds the chain: buffer source, then optional yadif, crop and scale, then the user's filter
// string or a direct link, ending in a sink held to the encoder's pixel format. It returns false
// on any failure; the graph stays owned by output.graph, so a half-built one is freed when
// replaced. On success the encoder's size becomes the sink's.
bool TCustomFFmpeg::ConfigureVideoFilters(TOutputStream& output) {
  AVCodecContext* codec = output.Codec();
  const AVStream* source = output.source->stream;
  output.graph.reset(lib::avfilter_graph_alloc());
  AVFilterGraph* graph = output.graph.get();
  if (graph == nullptr)
    return false;
  if (StagesMayOverlap())
    graph->nb_threads = StageHelperThreads();

  // The size after cropping decides whether a scale filter is needed. Example: 720x576 with 72
  // cropped at top and bottom gives 720x432, and an encoder at 640x360 then gets a scale.
  const int width = output.inputWidth - output.cropLeft - output.cropRight;
  const int height = output.inputHeight - output.cropTop - output.cropBottom;
  AVRational aspect = source->sample_aspect_ratio.num != 0 ? source->sample_aspect_ratio
                                                           : source->codecpar->sample_aspect_ratio;
  if (TurnSwapsSides(output.source->turn) && aspect.num != 0)
    aspect = av_inv_q(aspect);  // the pictures arrive turned upright
  // The source is described uncropped, as the decoder delivers it, because cropping is done by a
  // filter. A zero denominator becomes 1 so the ratio stays valid.
  const std::string sourceArguments =
      Format("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", output.inputWidth,
             output.inputHeight, int(output.inputFormat), source->time_base.num,
             source->time_base.den, aspect.num, aspect.den != 0 ? aspect.den : 1);
  if (lib::avfilter_graph_create_filter(&output.graphSource, lib::avfilter_get_by_name("buffer"),
                                        "src", sourceArguments.c_str(), nullptr, graph) < 0 ||
      lib::avfilter_graph_create_filter(&output.graphSink, lib::avfilter_get_by_name("buffersink"),
                                        "out", nullptr, nullptr, graph) < 0) {
    return false;
  }
  // The sink takes only what the encoder takes; the graph converts to it.
  const AVPixelFormat formats[] = {codec->pix_fmt, AV_PIX_FMT_NONE};
  // Only one element's bytes are passed, so the list holds the encoder's format alone.
  if (lib::av_opt_set_bin(output.graphSink, "pix_fmts",
                          reinterpret_cast<const std::uint8_t*>(formats),
                          int(sizeof(AVPixelFormat)), AV_OPT_SEARCH_CHILDREN) < 0) {
    return false;
  }

  // Scaling is bicubic unless the default scale context sets sws_flags.
  std::int64_t scaleFlags = SWS_BICUBIC;
  if (SwsContext* defaults = options_.ScaleContext())
    lib::av_opt_get_int(defaults, "sws_flags", 0, &scaleFlags);
  AVFilterContext* last = output.graphSource;
  // Creates the named filter, links it after last on pad 0 and makes it the new last; returns
  // false if either step fails.
  const auto append = [&](const char* filter, const std::string& arguments) {
    AVFilterContext* next = nullptr;
    if (lib::avfilter_graph_create_filter(&next, lib::avfilter_get_by_name(filter), filter,
                                          arguments.c_str(), nullptr, graph) < 0 ||
        lib::avfilter_link(last, 0, next, 0) < 0) {
      return false;
    }
    last = next;
    return true;
  };
  // Deinterlacing is today's filter, first in the graph (after the frame hook).
  if (state_.deinterlace && !append("yadif", "mode=send_frame:parity=auto:deint=all"))
    return false;
  // The bitwise or is nonzero when any crop is. The crop arguments are width:height:left:top.
  if ((output.cropTop | output.cropBottom | output.cropLeft | output.cropRight) != 0 &&
      !append("crop", Format("%d:%d:%d:%d", width, height, output.cropLeft, output.cropTop))) {
    return false;
  }
  if ((width != codec->width || height != codec->height) &&
      !append("scale",
              Format("%d:%d:flags=0x%X", codec->width, codec->height, unsigned(scaleFlags)))) {
    return false;
  }
  // The same flags go to the scalers the graph inserts by itself while negotiating formats.
  graph->scale_sws_opts = lib::av_strdup(Format("flags=0x%X", unsigned(scaleFlags)).c_str());

  if (!state_.videoFilters.empty()) {
    // The user's string sees the end of the chain as its input labelled in, and the sink as its
    // output labelled out. The lists go to the parser as raw pointers, which it updates to
    // whatever stays unlinked, and then return to the smart pointers so those remainders are
    // freed.
    TInOutPtr outputs = InOut("in", last);
    TInOutPtr inputs = InOut("out", output.graphSink);
    if (!outputs || !inputs)
      return false;
    AVFilterInOut* openInputs = inputs.release();
    AVFilterInOut* openOutputs = outputs.release();
    const int parsed = lib::avfilter_graph_parse_ptr(graph, state_.videoFilters.c_str(),
                                                     &openInputs, &openOutputs, nullptr);
    inputs.reset(openInputs);
    outputs.reset(openOutputs);
    if (parsed < 0)
      return false;
  } else if (lib::avfilter_link(last, 0, output.graphSink, 0) < 0) {
    return false;
  }
  // Negotiates formats and inserts conversions; the final sizes are known only after this.
  if (lib::avfilter_graph_config(graph, nullptr) < 0)
    return false;
  // The user's filters may change the size, so the encoder takes the sink's.
  codec->width = lib::av_buffersink_get_w(output.graphSink);
  codec->height = lib::av_buffersink_get_h(output.graphSink);
  return true;
}

// Prepares a stream to be encoded. For video it settles crop, input size and format, fills in the
// encoder's size and format where unset, and builds the filter graph. For every accepted type it
// then marks the encoder and the source's decoder as needed and opens the two-pass log.
void TCustomFFmpeg::SetupEncoder(TOutputStream& output, int globalIndex) {
  AVCodecContext* codec = output.Codec();
  const AVCodecParameters* input = output.source->stream->codecpar;
  switch (codec->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
    case AVMEDIA_TYPE_SUBTITLE:
      break;
    case AVMEDIA_TYPE_VIDEO: {
      if (input->format == AV_PIX_FMT_NONE)
        throw FFmpegException("Video pixel format is unknown, stream cannot be encoded");
      output.cropTop = state_.cropTop;
      output.cropBottom = state_.cropBottom;
      output.cropLeft = state_.cropLeft;
      output.cropRight = state_.cropRight;
      // The pictures as the decoder will give them (smaller at reduced resolution).
      const int lowres = DecoderLowres(options_.CodecContext(AVMEDIA_TYPE_VIDEO),
                                       output.source->decoder, input->codec_id);
      // Each lowres step halves a side, rounding up: 1081 at lowres 1 gives 541.
      output.inputWidth = AV_CEIL_RSHIFT(input->width, lowres);
      output.inputHeight = AV_CEIL_RSHIFT(input->height, lowres);
      // Pictures recorded sideways are turned upright before anything else sees them.
      if (TurnSwapsSides(output.source->turn))
        std::swap(output.inputWidth, output.inputHeight);
      output.inputFormat = AVPixelFormat(input->format);
      // Without a size or format of its own the encoder takes the (cropped) input's.
      if (codec->width == 0 || codec->height == 0) {
        codec->width = output.inputWidth - output.cropLeft - output.cropRight;
        codec->height = output.inputHeight - output.cropTop - output.cropBottom;
      }
      if (codec->pix_fmt == AV_PIX_FMT_NONE)
        codec->pix_fmt = output.inputFormat;
      // Kept because ConfigureVideoFilters overwrites the encoder's size with the sink's, and a
      // rebuild must start from the requested size.
      const int scaledWidth = codec->width;
      const int scaledHeight = codec->height;
      const auto configure = [&] {
        if (!ConfigureVideoFilters(output)) {
          throw FFmpegException(lastError_.empty() ? "Error opening filters!"
                                                   : "Error opening filters: " + lastError_);
        }
      };
      configure();
      // The filters (the bars of a letterbox) may have made an NTSC DV frame of a picture of
      // another height: it then needs the 4:1:1 format too.
      if (NtscDvNeeds411(*codec)) {
        codec->pix_fmt = AV_PIX_FMT_YUV411P;
        codec->width = scaledWidth;
        codec->height = scaledHeight;
        // The second build replaces the first graph through output.graph.reset.
        configure();
      }
      break;
    }
    default:
      throw FFmpegException("invalid codec_type of output stream");
  }
  output.encodingNeeded = true;
  // OpenDecoders opens only the decoders marked here.
  output.source->decodingNeeded = true;

  if ((codec->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2)) != 0) {
    // The name follows the stream's place among all output streams: the default prefix with index
    // 0 gives ffmpeg2pass-0.log. It is cut to 1023 characters, and when both pass flags are set
    // the pass-1 branch runs.
    std::string name =
        (state_.passLogFileName.empty() ? std::string("ffmpeg2pass") : state_.passLogFileName) +
        "-" + std::to_string(globalIndex) + ".log";
    name.resize(std::min<std::size_t>(name.size(), 1023));
    if ((codec->flags & AV_CODEC_FLAG_PASS1) != 0) {
      output.passLog.reset(std::fopen(name.c_str(), "wb"));
      if (!output.passLog)
        throw FFmpegException(Format("Cannot write log file %s for pass-1 encoding", name.c_str()));
    } else {
      output.passStatistics = ReadWholeFile(name);
      if (output.passStatistics.result == AVERROR(ENOMEM)) {
        throw FFmpegException(Format(
            "Could not allocate file buffer: Error reading log file \"%s\" for pass-2 encoding",
            name.c_str()));
      }
      if (output.passStatistics.result != 0) {
        throw FFmpegException(Format(
            "Cannot read file: Error reading log file \"%s\" for pass-2 encoding", name.c_str()));
      }
      // stats_in points into the buffer owned by output.passStatistics, so that buffer must
      // outlive the encoder.
      codec->stats_in = output.passStatistics.data.get();
    }
  }
}

// Opens each encoder that is needed and not yet open, using the stream's chosen encoder or the
// default one for its codec id. FailAfterMapping throws, so the first failure ends the loop.
void TCustomFFmpeg::OpenEncoders() {
  for (const auto& output : run_.outputs) {
    if (!output->encodingNeeded || lib::avcodec_is_open(output->Codec()))
      continue;  // join mode: the segments share the first one's encoders
    AVCodecContext* codec = output->Codec();
    const AVCodec* encoder = output->spec->encoder != nullptr
                                 ? output->spec->encoder
                                 : lib::avcodec_find_encoder(codec->codec_id);
    const std::string type = TypeText(codec->codec_type);
    if (encoder == nullptr) {
      FailAfterMapping(Format("Encoder (codec id %d) not found for output stream #%d.%d (%s)",
                              int(codec->codec_id), output->file, output->index, type.c_str()));
    }
    codec->thread_count = 0;  // the libraries' automatic thread count
    if (OpenEncoder(codec, encoder) < 0) {
      FailAfterMapping(Format(
          "Error while opening encoder for output stream #%d.%d (%s) - maybe incorrect "
          "parameters such as bit_rate, rate, width or height. Please check error log message "
          "to find out more detail information.",
          output->file, output->index, type.c_str()));
    }
    // The stream takes the opened encoder's parameters and time base for the muxer's header. The
    // extradata size is added to the global header bytes that the final report shows.
    lib::avcodec_parameters_from_context(output->stream->codecpar, codec);
    output->stream->time_base = codec->time_base;
    globalHeaderBytes_ += codec->extradata_size;
  }
}

// Opens a decoder for each input that SetupEncoder marked, so this must run after the outputs are
// set up. The decoder is the one chosen for the file's stream, or the default one for its codec
// id.
void TCustomFFmpeg::OpenDecoders() {
  for (const auto& input : run_.inputs) {
    if (!input->decodingNeeded)
      continue;
    const AVCodecParameters* parameters = input->stream->codecpar;
    const std::string type = TypeText(parameters->codec_type);
    const AVCodec* decoder = input->decoder != nullptr
                                 ? input->decoder
                                 : lib::avcodec_find_decoder(parameters->codec_id);
    if (decoder == nullptr) {
      FailAfterMapping(Format("Decoder (codec id %d) not found for input stream #%d.%d (%s)",
                              int(parameters->codec_id), input->file, input->index, type.c_str()));
    }
    input->decoderContext.reset(lib::avcodec_alloc_context3(decoder));
    AVCodecContext* context = input->decoderContext.get();
    if (context == nullptr || lib::avcodec_parameters_to_context(context, parameters) < 0) {
      FailAfterMapping(Format("Error while opening decoder for input stream #%d.%d (%s)",
                              input->file, input->index, type.c_str()));
    }
    // Tells the decoder which unit its packets' timestamps are in.
    context->pkt_timebase = input->stream->time_base;
    // Same quality encodes each picture at the quantiser it was decoded with.
    if (state_.sameQuality && parameters->codec_type == AVMEDIA_TYPE_VIDEO)
      context->export_side_data |= AV_CODEC_EXPORT_DATA_VIDEO_ENC_PARAMS;
    context->thread_count = 0;  // the libraries' automatic thread count
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && StagesOverlap())
      context->thread_count = StageHelperThreads();
    // Applies the decoding options from the defaults context for that media type. The subtitle
    // flag covers every type other than video and audio.
    if (AVCodecContext* defaults = options_.CodecContext(parameters->codec_type)) {
      const int typeFlag = parameters->codec_type == AVMEDIA_TYPE_VIDEO ? AV_OPT_FLAG_VIDEO_PARAM
                           : parameters->codec_type == AVMEDIA_TYPE_AUDIO
                               ? AV_OPT_FLAG_AUDIO_PARAM
                               : AV_OPT_FLAG_SUBTITLE_PARAM;
      options_.SetContextOpts(context, defaults, AV_OPT_FLAG_DECODING_PARAM | typeFlag);
    }
    int opened = 0;
    {
      // The decoder is opened under the shared codec lock, so opens from other threads don't
      // overlap with it.
      std::lock_guard lock(CodecLock());
      opened = lib::avcodec_open2(context, decoder, nullptr);
    }
    if (opened < 0) {
      FailAfterMapping(Format("Error while opening decoder for input stream #%d.%d (%s)",
                              input->file, input->index, type.c_str()));
    }
  }
}

}  // namespace qiro
