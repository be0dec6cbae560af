/*
 * Wraps a libavfilter graph made of a buffer source, an optional turn built from transpose or flip
 * filters, and a buffersink limited to YUV420P. Build records the input's size, format and sample
 * aspect, so Fits can tell when a new frame needs the graph rebuilt. Push feeds a frame; Pull is
 * then called until it stops returning 0. StreamRotation turns the stream's display matrix into
 * the quarter turn that Build takes.
 */
#include "player/video_filter.h"

#include <cmath>

#include "media/entry_points.h"
#include "media/media_text.h"

namespace qiro::player {

bool TVideoFilter::Fits(const AVFrame* frame) const {
  // Fails while there is no graph, so the first frame always leads to a Build.
  return graph_ != nullptr && frame->width == width_ && frame->height == height_ &&
         frame->format == format_ && av_cmp_q(frame->sample_aspect_ratio, sampleAspect_) == 0;
}

bool TVideoFilter::Build(const AVFrame* frame, AVRational timeBase, int rotation, int scalerFlags) {
  // Starting from Free means a failed rebuild leaves no graph, and Built returns false.
  Free();
  graph_ = lib::avfilter_graph_alloc();
  if (graph_ == nullptr)
    return false;
  lib::av_opt_set(graph_, "scale_sws_opts", Format("flags=%d", scalerFlags).c_str(), 0);
  // An unknown sample aspect (numerator 0) passes as 0/1; the denominator is kept at 1 or more.
  const AVRational aspect =
      frame->sample_aspect_ratio.num != 0 ? frame->sample_aspect_ratio : AVRational{0, 1};
  const std::string arguments = Format(
      "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", frame->width, frame->height,
      frame->format, timeBase.num, timeBase.den, aspect.num, std::max(aspect.den, 1));
  if (lib::avfilter_graph_create_filter(&source_, lib::avfilter_get_by_name("buffer"), "src",
                                        arguments.c_str(), nullptr, graph_) < 0 ||
      lib::avfilter_graph_create_filter(&sink_, lib::avfilter_get_by_name("buffersink"), "out",
                                        nullptr, nullptr, graph_) < 0) {
    Free();
    return false;
  }
  const AVPixelFormat accepted = AV_PIX_FMT_YUV420P;
  // The sink accepts a binary array holding one pixel format; at configuration the graph converts
  // other formats to it, using the scaler flags set above.
  lib::av_opt_set_bin(sink_, "pix_fmts", reinterpret_cast<const std::uint8_t*>(&accepted),
                      sizeof accepted, AV_OPT_SEARCH_CHILDREN);

  // The turn: a quarter either way is a transpose, half a turn is two flips.
  struct TStep {
    const char* filter;
    const char* arguments;
  };
  TStep steps[2] = {};
  int count = 0;
  if (rotation == 90)
    steps[count++] = {"transpose", "dir=clock"};
  else if (rotation == 270)
    steps[count++] = {"transpose", "dir=cclock"};
  else if (rotation == 180) {
    steps[count++] = {"hflip", nullptr};
    steps[count++] = {"vflip", nullptr};
  }
  // For example, 180 chains src→hflip→vflip→out; 0 or any other value links src straight to out.
  AVFilterContext* last = source_;
  for (int i = 0; i < count; ++i) {
    AVFilterContext* step = nullptr;
    if (lib::avfilter_graph_create_filter(&step, lib::avfilter_get_by_name(steps[i].filter),
                                          Format("turn%d", i).c_str(), steps[i].arguments, nullptr,
                                          graph_) < 0 ||
        lib::avfilter_link(last, 0, step, 0) < 0) {
      Free();
      return false;
    }
    last = step;
  }
  if (lib::avfilter_link(last, 0, sink_, 0) < 0 ||
      lib::avfilter_graph_config(graph_, nullptr) < 0) {
    Free();
    return false;
  }
  // The properties are recorded only once the graph is configured, so Fits matches only a working
  // graph.
  width_ = frame->width;
  height_ = frame->height;
  format_ = frame->format;
  sampleAspect_ = frame->sample_aspect_ratio;
  return true;
}

int TVideoFilter::Push(AVFrame* frame) {
  return lib::av_buffersrc_add_frame_flags(source_, frame, 0);
}

int TVideoFilter::Pull(AVFrame* frame) {
  return lib::av_buffersink_get_frame(sink_, frame);
}

AVRational TVideoFilter::OutputTimeBase() const {
  return lib::av_buffersink_get_time_base(sink_);
}

void TVideoFilter::Free() {
  if (graph_ != nullptr)
    lib::avfilter_graph_free(&graph_);
  source_ = sink_ = nullptr;
  format_ = -1;
}

int StreamRotation(const AVStream* stream) {
  std::size_t size = 0;
  const std::uint8_t* matrix =
      lib::av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  // A display matrix is 3 × 3 32-bit values; anything shorter is treated as no rotation.
  if (matrix == nullptr || size < 9 * sizeof(std::int32_t))
    return 0;
  // The matrix turns counter-clockwise; the picture is put upright by turning it back.
  const double turn = -lib::av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
  if (std::isnan(turn))
    return 0;
  // Rounds to a quarter turn and folds the result into 0–359. For example, turn -90.4 gives
  // lround(-1.004) = -1, then -90, then +360 = 270.
  int degrees = int(std::lround(turn / 90.0)) * 90 % 360;
  if (degrees < 0)
    degrees += 360;
  return degrees;
}

}  // namespace qiro::player
