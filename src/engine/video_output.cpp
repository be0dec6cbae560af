// Decoded pictures to the video encoders: frame hook, filter graph, frame-rate sync, encoding,
// preview.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/custom_ffmpeg.h"
#include "engine/ffmpeg_exception.h"
#include "engine/picture_quality.h"
#include "media/bgr_to_yuv.h"
#include "media/entry_points.h"
#include "media/logger.h"
#include "media/media_text.h"

extern "C" {
#include <libavutil/video_enc_params.h>
}

namespace qiro {
namespace {

// Time base of microseconds: the sink's and the encoder's stamps are rescaled to it, so that the
// synchronisation and the preview compare them with the run's start time and the input's pts in
// the same unit.
constexpr AVRational kMicroseconds = {1, 1000000};

// The decoded picture's mean quantiser as the encoders' quality (a lambda); 0 when the decoder
// described none.
int PictureQuality(const AVFrame* frame) {
  // The first video-encoding-parameters entry decides the result; any later one is never read, and
  // pictures without one give 0.
  for (int i = 0; i < frame->nb_side_data; ++i) {
    const AVFrameSideData* data = frame->side_data[i];
    if (data->type != AV_FRAME_DATA_VIDEO_ENC_PARAMS)
      continue;
    auto* params = reinterpret_cast<AVVideoEncParams*>(data->data);
    double deltas = 0;
    for (unsigned block = 0; block < params->nb_blocks; ++block)
      deltas += av_video_enc_params_block(params, block)->delta_qp;
    // The block deltas are averaged onto the frame's base quantiser. For example, base 24 with two
    // blocks at +2 and -4 gives 24 + (-2 / 2) = 23. Without blocks the base stands alone.
    const double qp = params->qp + (params->nb_blocks != 0 ? deltas / params->nb_blocks : 0);
    // Any parameter type other than MPEG-2 and H.264 leaves the scale at 0, so the result is 0 and
    // FilterVideo keeps the picture's quality unset.
    double scale = 0;
    if (params->type == AV_VIDEO_ENC_PARAMS_MPEG2)
      scale = qp / 2;  // the MPEG-2 scale counts in halves of the MPEG-1 quantiser
    else if (params->type == AV_VIDEO_ENC_PARAMS_H264)
      scale = 0.85 * std::exp2((qp - 12) / 6);  // H.264 steps double every 6
    // Worked H.264 case: qp 24 gives 0.85 * 2^((24 - 12) / 6) = 0.85 * 4 = 3.4, times
    // FF_QP2LAMBDA, rounded to the nearest integer.
    return int(std::lround(scale * FF_QP2LAMBDA));
  }
  return 0;
}

// Only the four plane pointers and strides are taken; no pixels are copied, so the result is
// usable only while the frame keeps its buffers.
TPicture PictureOf(const AVFrame* frame) {
  TPicture picture;
  for (int plane = 0; plane < 4; ++plane) {
    picture.data[plane] = frame->data[plane];
    picture.linesize[plane] = frame->linesize[plane];
  }
  return picture;
}

}  // namespace

namespace {

// The graph that turns the stream's pictures: a quarter turn either way is a transpose, half a
// turn two flips.
void BuildTurnGraph(TInputStream& input, const AVFrame* frame) {
  // Resetting releases any graph built for an earlier size or format; Upright calls this again
  // whenever those change.
  input.turnGraph.reset(lib::avfilter_graph_alloc());
  AVFilterGraph* graph = input.turnGraph.get();
  const auto fail = [] { throw FFmpegException("Cannot turn the pictures upright"); };
  if (graph == nullptr)
    fail();
  const AVRational timeBase = input.stream->time_base;
  // A picture with no known aspect is described as 0/1, and the denominator is raised to at least
  // 1, so the buffer source never gets a zero denominator.
  const AVRational aspect =
      frame->sample_aspect_ratio.num != 0 ? frame->sample_aspect_ratio : AVRational{0, 1};
  const std::string arguments = Format(
      "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", frame->width, frame->height,
      frame->format, timeBase.num, timeBase.den, aspect.num, std::max(aspect.den, 1));
  if (lib::avfilter_graph_create_filter(&input.turnSource, lib::avfilter_get_by_name("buffer"),
                                        "src", arguments.c_str(), nullptr, graph) < 0 ||
      lib::avfilter_graph_create_filter(&input.turnSink, lib::avfilter_get_by_name("buffersink"),
                                        "out", nullptr, nullptr, graph) < 0) {
    fail();
  }
  struct TStep {
    const char* filter;
    const char* arguments;
  };
  std::vector<TStep> steps;
  // Upright returns early for a turn of 0, so here 90 and 270 are transposes and any other value,
  // 180 included, becomes a horizontal and then a vertical flip.
  if (input.turn == 90)
    steps = {{"transpose", "dir=clock"}};
  else if (input.turn == 270)
    steps = {{"transpose", "dir=cclock"}};
  else
    steps = {{"hflip", nullptr}, {"vflip", nullptr}};
  // The chain is built source, steps, sink, each filter's pad 0 linked to the next one's pad 0;
  // any failed creation or link throws before the graph is configured.
  AVFilterContext* last = input.turnSource;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    AVFilterContext* step = nullptr;
    if (lib::avfilter_graph_create_filter(&step, lib::avfilter_get_by_name(steps[i].filter),
                                          Format("turn%zu", i).c_str(), steps[i].arguments, nullptr,
                                          graph) < 0 ||
        lib::avfilter_link(last, 0, step, 0) < 0) {
      fail();
    }
    last = step;
  }
  if (lib::avfilter_link(last, 0, input.turnSink, 0) < 0 ||
      lib::avfilter_graph_config(graph, nullptr) < 0) {
    fail();
  }
  // The size and format the graph was built for are remembered, so Upright rebuilds only when a
  // picture differs in one of them.
  input.turnWidth = frame->width;
  input.turnHeight = frame->height;
  input.turnFormat = frame->format;
  // One output frame per stream, allocated once and refilled for every turned picture.
  if (!input.upright)
    input.upright.reset(lib::av_frame_alloc());
}

}  // namespace

// The returned frame is either the caller's own, when there is no turn, or the stream's upright
// frame, which is unreferenced and refilled on the next call, so a caller must be done with it
// first.
AVFrame* TCustomFFmpeg::Upright(TInputStream& input, AVFrame* frame) {
  if (input.turn == 0)
    return frame;
  if (!input.turnGraph || frame->width != input.turnWidth || frame->height != input.turnHeight ||
      frame->format != input.turnFormat) {
    BuildTurnGraph(input, frame);
  }
  AVFrame* upright = input.upright.get();
  lib::av_frame_unref(upright);
  // KEEP_REF gives the graph its own reference and leaves the caller's frame intact. A transpose
  // or a pair of flips yields one picture for each one fed, so it is taken straight away; either
  // call failing throws.
  if (lib::av_buffersrc_add_frame_flags(input.turnSource, frame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
      lib::av_buffersink_get_frame(input.turnSink, upright) < 0) {
    throw FFmpegException("Cannot turn the pictures upright");
  }
  return upright;
}

// Converts the picture to a 24-bit bitmap, runs the handler on it and returns either the same
// frame or a pooled copy carrying the changed rows. Failing conversions clear hook_, so
// HookPicture skips every later picture.
AVFrame* TCustomFFmpeg::RunFrameHook(AVFrame* frame, std::int64_t pts, int frameNumber) {
  const AVPixelFormat format = AVPixelFormat(frame->format);
  const int width = frame->width;
  const int height = frame->height;
  // Pictures that come back through our own 4:2:0 conversion spread no colour on the way out.
  hookBitmap_.scaleFlags = Yuv420RangeOf(format) ? SWS_POINT : SWS_BICUBIC;
  if (!FrameToBitmap(hookBitmap_, PictureOf(frame), format, height, width)) {
    TFFLogger::Instance().Log(this, llError, "Cannot initialize the toRGB conversion context");
    hook_ = nullptr;
    return frame;
  }
  TBitmap24& bitmap = *hookBitmap_.bitmap;
  const std::size_t stride = std::size_t(bitmap.Stride());
  // A snapshot of the whole bitmap, stride times height bytes, taken before the handler runs, so
  // its changes can be found row by row afterwards.
  hookOriginal_.assign(bitmap.Bits(), bitmap.Bits() + stride * std::size_t(height));
  // The handler may set stopHook to be dropped after this picture, or clear update to have its
  // drawing ignored.
  bool stopHook = false;
  bool update = true;
  // A throwing handler is logged and its changes discarded, but hook_ stays set, so the next
  // picture is handed to it again.
  try {
    hook_(bitmap, stopHook, update, pts, frameNumber);
  } catch (const std::exception& error) {
    TFFLogger::Instance().Log(this, llError,
                              std::string("Error occurs OnCustomHook: ") + error.what());
    update = false;
  } catch (...) {
    TFFLogger::Instance().Log(this, llError, "Error occurs OnCustomHook: unknown error");
    update = false;
  }
  AVFrame* result = frame;
  if (update) {
    // Only the rows the handler changed go back; the others keep the decoded pixels exactly.
    int first = -1;
    int last = -1;
    // Only width * 3 bytes per row are compared, so stride padding never counts. First and last
    // bound one band: if only rows 10 and 40 changed, rows 10 to 40 are all written back.
    for (int row = 0; row < height; ++row) {
      if (std::memcmp(bitmap.ScanLine(row), hookOriginal_.data() + stride * std::size_t(row),
                      std::size_t(width) * 3) != 0) {
        first = first < 0 ? row : first;
        last = row;
      }
    }
    if (first >= 0)
      result = WriteBackRows(frame, first, last);
  }
  // The stop takes effect after this picture's rows have gone back, so the picture the handler
  // stopped on still carries its drawing.
  if (stopHook)
    hook_ = nullptr;
  return result;
}

// A pooled frame is reused only when it has the same size and format and av_frame_is_writable
// reports that nothing else references its buffers. Returns nullptr when allocation fails.
AVFrame* TCustomFFmpeg::HookResultFrame(const AVFrame* frame) {
  for (const TFramePtr& result : hookResults_) {
    if (result->width == frame->width && result->height == frame->height &&
        result->format == frame->format && lib::av_frame_is_writable(result.get()) != 0) {
      return result.get();
    }
  }
  // A picture the stages after the hook still hold, or one of another size: one more, up to as
  // many as can be in flight at once.
  TFramePtr made(lib::av_frame_alloc());
  if (!made)
    return nullptr;
  made->width = frame->width;
  made->height = frame->height;
  made->format = frame->format;
  // Alignment 0 lets the library choose the buffer alignment.
  if (lib::av_frame_get_buffer(made.get(), 0) < 0)
    return nullptr;
  hookResults_.push_back(std::move(made));
  return hookResults_.back().get();
}

// Builds a copy of the decoded picture with rows first to last taken from the hook bitmap, widened
// to whole chroma rows. The decoder's frame is left untouched.
AVFrame* TCustomFFmpeg::WriteBackRows(AVFrame* frame, int first, int last) {
  const AVPixelFormat format = AVPixelFormat(frame->format);
  const AVPixFmtDescriptor* descriptor = lib::av_pix_fmt_desc_get(format);
  // A format without a descriptor is handled like a palette format: the whole picture is copied
  // and every row is written back.
  const bool palette = descriptor == nullptr || (descriptor->flags & AV_PIX_FMT_FLAG_PAL) != 0;
  const int chromaShift = palette ? 0 : descriptor->log2_chroma_h;
  const int align = 1 << chromaShift;
  // The band is widened to whole chroma rows. Worked case, 4:2:0 (shift 1, align 2): first 5 and
  // last 8 give top 4 and bottom (8 + 2) & ~1 = 10, so rows 4 to 9 and chroma rows 2 to 4 are
  // written.
  const int top = palette ? 0 : first & ~(align - 1);
  const int bottom =
      palette ? frame->height : std::min(frame->height, (last + align) & ~(align - 1));
  const int rows = bottom - top;

  // A picture of our own, so the decoder's stays untouched.
  AVFrame* copy = HookResultFrame(frame);
  if (copy == nullptr) {
    TFFLogger::Instance().Log(this, llError, "hook buf malloc error.");
    return frame;
  }
  // What the picture carried the last time goes; this one's comes.
  while (copy->nb_side_data > 0)
    lib::av_frame_remove_side_data(copy, copy->side_data[copy->nb_side_data - 1]->type);
  lib::av_dict_free(&copy->metadata);
  lib::av_frame_copy_props(copy, frame);
  // With a palette the whole decoded picture is copied first; top is 0 and bottom the full height,
  // so every bitmap row then goes back.
  if (palette) {
    lib::av_frame_copy(copy, frame);
  } else {
    // The rows that are not written back keep the decoded pixels.
    for (int plane = 0; plane < 4 && frame->data[plane] != nullptr; ++plane) {
      const int shift = plane == 1 || plane == 2 ? chromaShift : 0;
      // Rounding up keeps the last chroma row of an odd height, for example 481 rows at shift 1
      // give 241.
      const int planeRows = AV_CEIL_RSHIFT(frame->height, shift);
      const int from = top >> shift;
      const int to = std::min(planeRows, from + AV_CEIL_RSHIFT(rows, shift));
      // Each row copies the smaller of the two strides, so neither row's buffer is overrun when
      // the pooled frame was allocated with another padding.
      const std::size_t bytes =
          std::size_t(std::min(copy->linesize[plane], frame->linesize[plane]));
      const auto copyRows = [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
          std::memcpy(copy->data[plane] + std::ptrdiff_t(row) * copy->linesize[plane],
                      frame->data[plane] + std::ptrdiff_t(row) * frame->linesize[plane], bytes);
        }
      };
      // Rows outside the band get the decoded pixels; rows inside it are left for the write-back
      // below, which overwrites them.
      copyRows(0, from);
      copyRows(to, planeRows);
    }
  }

  const TBitmap24& bitmap = *hookBitmap_.bitmap;
  // When the bitmap was not converted, its band rows go byte for byte into plane 0, width * 3
  // bytes each.
  if (!hookBitmap_.converted) {
    for (int row = top; row < bottom; ++row) {
      std::memcpy(copy->data[0] + std::ptrdiff_t(row) * copy->linesize[0], bitmap.ScanLine(row),
                  std::size_t(frame->width) * 3);
    }
    return copy;
  }
  // 4:2:0 formats with a known range use the file's own converter on the band only. The chroma
  // plane pointers start at top >> shift, which is exact because top is even there.
  if (const std::optional<TYuvRange> range = Yuv420RangeOf(format)) {
    std::uint8_t* planes[3] = {};
    for (int plane = 0; plane < 3; ++plane) {
      const int shift = plane == 0 ? 0 : chromaShift;
      planes[plane] = copy->data[plane] + std::ptrdiff_t(top >> shift) * copy->linesize[plane];
    }
    BgrToYuv420(bitmap.ScanLine(top), bitmap.Stride(), frame->width, rows, *range, planes,
                copy->linesize);
    return copy;
  }
  // Otherwise swscale converts only the band, with a context cached while width, band height and
  // format repeat; a band of another height rebuilds it.
  hookBitmap_.scaleBack = lib::sws_getCachedContext(hookBitmap_.scaleBack, frame->width, rows,
                                                    TFrameBitmap::kBitmapFormat, frame->width, rows,
                                                    format, SWS_BICUBIC, nullptr, nullptr, nullptr);
  // Failure returns the decoded frame unchanged; the pooled copy stays unused and the hook is
  // dropped for the rest of the run.
  if (hookBitmap_.scaleBack == nullptr) {
    TFFLogger::Instance().Log(this, llError, "Cannot initialize the fromRGB conversion context");
    hook_ = nullptr;
    return frame;
  }
  const std::uint8_t* source[4] = {bitmap.ScanLine(top), nullptr, nullptr, nullptr};
  const int sourceStride[4] = {bitmap.Stride(), 0, 0, 0};
  std::uint8_t* target[4] = {};
  for (int plane = 0; plane < 4 && copy->data[plane] != nullptr; ++plane) {
    const int shift = plane == 1 || plane == 2 ? chromaShift : 0;
    target[plane] = copy->data[plane] + std::ptrdiff_t(top >> shift) * copy->linesize[plane];
  }
  // The slice starts at 0 because the source and target pointers were already moved to the band's
  // first row.
  lib::sws_scale(hookBitmap_.scaleBack, source, sourceStride, 0, rows, target, copy->linesize);
  return copy;
}

void TCustomFFmpeg::FilterVideo(TOutputStream& output, TInputStream& input, AVFrame* frame,
                                std::int64_t pts, int frameNumber) {
  // When a picture of another size or format arrives, the crop margins are rescaled and the filter
  // graph is rebuilt.
  if (frame->width != output.inputWidth || frame->height != output.inputHeight ||
      frame->format != output.inputFormat) {
    const char* formatName = lib::av_get_pix_fmt_name(AVPixelFormat(frame->format));
    TFFLogger::Instance().LogFmt(
        this, llQuiet, "Input Stream #%d.%d frame size changed to %dx%d, %s", input.file,
        input.index, frame->width, frame->height, formatName != nullptr ? formatName : "none");
    // The margins keep their share of the picture, on even numbers.
    const auto scaled = [](int margin, int now, int before) {
      // Worked case: a margin of 16 with the height going from 480 to 720 becomes 16 * 720 / 480 =
      // 24, and a margin of 10 becomes 15, then 14 once made even. With no earlier size the margin
      // becomes 0.
      return before > 0 ? int(std::int64_t(margin) * now / before) & ~1 : 0;
    };
    output.cropTop = scaled(output.cropTop, frame->height, output.inputHeight);
    output.cropBottom = scaled(output.cropBottom, frame->height, output.inputHeight);
    output.cropLeft = scaled(output.cropLeft, frame->width, output.inputWidth);
    output.cropRight = scaled(output.cropRight, frame->width, output.inputWidth);
    output.inputWidth = frame->width;
    output.inputHeight = frame->height;
    output.inputFormat = AVPixelFormat(frame->format);
    // The encoder's size is saved here because ConfigureVideoFilters may set other values, which
    // are then undone.
    const int width = output.Codec()->width;
    const int height = output.Codec()->height;
    if (!ConfigureVideoFilters(output))
      throw FFmpegException("Cannot get resampling context");
    // The encoder is open: its size stays.
    output.Codec()->width = width;
    output.Codec()->height = height;
  }
  // A quality of 0 from PictureQuality leaves the frame's quality alone, so VideoOut falls back to
  // the encoder's global quality.
  if (state_.sameQuality) {
    if (const int quality = PictureQuality(frame); quality > 0)
      frame->quality = quality;  // the filters carry it to the encoder with the picture
  }
  // KEEP_REF leaves the caller's reference in place: the frame still belongs to the stage item
  // that carried it.
  if (lib::av_buffersrc_add_frame_flags(output.graphSource, frame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
    throw FFmpegException("Error while feeding the filter graph");
  AVFrame* filtered = output.filtered.get();
  // One picture in may give none (a filter still buffering) or several. StopsEncoding is checked
  // before each one, so a stop leaves what is left in the sink unencoded.
  while (!StopsEncoding() && lib::av_buffersink_get_frame(output.graphSink, filtered) >= 0) {
    VideoOut(output, filtered, pts, frameNumber);
    lib::av_frame_unref(filtered);
  }
}

void TCustomFFmpeg::VideoOut(TOutputStream& output, AVFrame* frame, std::int64_t pts,
                             int frameNumber) {
  AVCodecContext* encoder = output.Codec();
  // The picture's own time: filters such as the deinterlacer hand pictures on later.
  const std::int64_t time =
      frame->pts != AV_NOPTS_VALUE && output.graphSink != nullptr
          ? lib::av_rescale_q(frame->pts, lib::av_buffersink_get_time_base(output.graphSink),
                              kMicroseconds)
          : pts;
  // The picture's time as a count of encoder ticks since the start. For example, 2,040,000 µs with
  // a start of 0 and a 1/25 time base gives 51.
  const double syncIpts = double(time - state_.startTime) / 1000000.0 / av_q2d(encoder->time_base);
  int frames = 1;
  const int method = state_.videoSyncMethod;
  // With method 0 the picture is encoded once at its own rounded time, with no drop or duplicate.
  if (method != 0) {
    const double delta = syncIpts - double(output.syncOpts);
    const bool variable =
        method == 2 ||
        (method == -1 && (Output(output.file)->oformat->flags & AVFMT_VARIABLE_FPS) != 0);
    // Below -1.1 ticks the picture is always dropped. A variable rate drops from -1.1 to -0.6 and
    // jumps forward beyond +0.6, never duplicating. A constant rate duplicates beyond +1.1:
    // syncOpts 50 against 53.4 gives delta 3.4 and three encodes, at 50, 51 and 52.
    if (delta < -1.1) {
      frames = 0;
    } else if (variable) {
      if (delta <= -0.6)
        frames = 0;
      else if (delta > 0.6)
        output.syncOpts = std::llrint(syncIpts);
    } else if (delta > 1.1) {
      frames = int(std::llrint(delta));
    }
    if (frames == 0) {
      ++dropped_;
      reportNeedsLog_ = true;
      if (state_.verbose > 2)
        TFFLogger::Instance().Log(this, llVerbose, "*** drop!");
    } else if (frames > 1) {
      duplicated_ += frames - 1;
      reportNeedsLog_ = true;
      if (state_.verbose > 2)
        TFFLogger::Instance().LogFmt(this, llVerbose, "*** %d dup!", frames - 1);
    }
  } else {
    output.syncOpts = std::llrint(syncIpts);
  }
  // Copies are capped by what the video frame limit leaves; at the limit the count is 0 or less
  // and nothing is encoded.
  frames = std::min(frames, state_.maxFrames[AVMEDIA_TYPE_VIDEO] - output.frameNumber);
  for (int i = 0; i < frames && !StopsEncoding(); ++i) {
    // Each copy gets the next tick as its stamp, and the picture type is cleared so the encoder
    // chooses it.
    frame->pts = output.syncOpts;
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    if (!state_.sameQuality || frame->quality <= 0)
      frame->quality = encoder->global_quality;
    if (state_.topFieldFirst != -1 && (encoder->flags & AV_CODEC_FLAG_INTERLACED_DCT) != 0)
      frame->top_field_first = state_.topFieldFirst;
    if (lib::avcodec_send_frame(encoder, frame) < 0)
      throw FFmpegException("Video encoding failed");
    // Packets are drained after every copy, so the preview and the following copy see the encoder
    // already emptied.
    ReceivePackets(output);
    Preview(frame, encoder, lib::av_rescale_q(frame->pts, encoder->time_base, kMicroseconds),
            frameNumber);
    ++output.syncOpts;
    ++output.frameNumber;
  }
}

// Drains the encoder until it asks for more input or reaches its end; any other error throws.
void TCustomFFmpeg::ReceivePackets(TOutputStream& output) {
  AVCodecContext* encoder = output.Codec();
  AVPacket* packet = output.packet.get();
  for (;;) {
    const int received = lib::avcodec_receive_packet(encoder, packet);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
      return;
    if (received < 0) {
      throw FFmpegException(encoder->codec_type == AVMEDIA_TYPE_VIDEO ? "Video encoding failed"
                                                                      : "Audio encoding failed");
    }
    std::size_t statsSize = 0;
    if (const std::uint8_t* stats =
            lib::av_packet_get_side_data(packet, AV_PKT_DATA_QUALITY_STATS, &statsSize);
        stats != nullptr && statsSize >= 5) {
      std::int32_t quality = 0;
      std::memcpy(&quality, stats, sizeof quality);
      output.quality = float(quality);
      // Then the picture type, the error count, two reserved bytes and the errors themselves.
      const std::size_t errors = statsSize >= 6 ? std::min<std::size_t>(stats[5], 3) : 0;
      if (statsSize >= 8 + errors * 8) {
        for (std::size_t plane = 0; plane < errors; ++plane) {
          std::memcpy(&output.pictureError[plane], stats + 8 + plane * 8, 8);
          output.errorSum[plane] += output.pictureError[plane];
        }
      }
      // The vstats file is opened lazily, on the first video packet with stats; a failed open
      // throws.
      if (encoder->codec_type == AVMEDIA_TYPE_VIDEO && (vstats_ || state_.vstatsFileName)) {
        if (!vstats_) {
          vstats_.reset(std::fopen(state_.vstatsFileName->c_str(), "w"));
          if (!vstats_)
            throw FFmpegException("fopen fail: " + *state_.vstatsFileName);
        }
        const double time = double(output.syncOpts) * av_q2d(encoder->time_base);
        // The size includes this packet because videoBytes_ is only updated further down.
        const double size = double(videoBytes_ + packet->size);
        std::fprintf(vstats_.get(), "frame= %5d q= %2.1f ", output.frameNumber.load(),
                     double(quality) / FF_QP2LAMBDA);
        if ((encoder->flags & AV_CODEC_FLAG_PSNR) != 0) {
          std::fprintf(vstats_.get(), "PSNR= %6.2f ",
                       Psnr(double(output.pictureError[0]) / PlaneScale(*encoder, 0)));
        }
        std::fprintf(vstats_.get(), "f_size= %6d ", packet->size);
        std::fprintf(vstats_.get(),
                     "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
                     size / 1024, time, packet->size * 8 / av_q2d(encoder->time_base) / 1000.0,
                     time > 0 ? size * 8 / time / 1000.0 : 0.0);
        std::fprintf(vstats_.get(), "type= %c\n", "?IPBSipb"[stats[4] & 7]);
      }
    }
    (encoder->codec_type == AVMEDIA_TYPE_VIDEO   ? videoBytes_
     : encoder->codec_type == AVMEDIA_TYPE_AUDIO ? audioBytes_
                                                 : otherBytes_) += packet->size;
    // Two-pass statistics are appended only when the encoder produced some for this packet.
    if (output.passLog && encoder->stats_out != nullptr)
      std::fputs(encoder->stats_out, output.passLog.get());
    if (packet->duration == 0 && encoder->codec_type == AVMEDIA_TYPE_VIDEO)
      packet->duration = 1;  // one picture in the encoder's time base: muxers need the length
    // Stamps go from the encoder's time base to the stream's before the muxer gets the packet.
    lib::av_packet_rescale_ts(packet, encoder->time_base, output.stream->time_base);
    packet->stream_index = output.stream->index;
    WritePacket(output, packet);
  }
}

// Calls the preview handler at most once every 100,000 µs, while holding PreviewLock for the whole
// call. lastPreview_ moves on after any attempt, including a failed conversion.
void TCustomFFmpeg::Preview(const AVFrame* picture, const AVCodecContext* encoder, std::int64_t pts,
                            int frameNumber) {
  std::lock_guard lock(PreviewLock());
  if ((previewSwitches_.load() & 2) == 0 || !preview_)
    return;  // the built-in preview window (bit 0) has no counterpart here
  const std::int64_t now = lib::av_gettime();
  if (now - lastPreview_ <= 100000)
    return;
  // The filtered picture is converted at the encoder's size. A failed conversion turns switch 2
  // off, so later calls return early.
  if (FrameToBitmap(previewBitmap_, PictureOf(picture), AVPixelFormat(picture->format),
                    encoder->height, encoder->width)) {
    preview_(*previewBitmap_.bitmap, pts, frameNumber);
  } else {
    TFFLogger::Instance().Log(this, llError, "Cannot initialize the toRGB conversion context");
    SetPreviewSwitch(2, false);
  }
  lastPreview_ = now;
}

}  // namespace qiro
