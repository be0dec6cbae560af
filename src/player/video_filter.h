#pragma once

#include "media/library_headers.h"

namespace qiro::player {

// The chain decoded pictures pass on their way to the picture queue: a "buffer" source, the
// turn that puts a rotated video upright, and a "buffersink" that gives planar YUV 4:2:0.
class TVideoFilter {
 public:
  TVideoFilter() = default;
  TVideoFilter(const TVideoFilter&) = delete;
  TVideoFilter& operator=(const TVideoFilter&) = delete;
  ~TVideoFilter() { Free(); }

  // True when the chain takes pictures like this one (size, format, sample aspect).
  bool Fits(const AVFrame* frame) const;
  // Builds the chain for pictures like `frame`; false when it cannot be built.
  bool Build(const AVFrame* frame, AVRational timeBase, int rotation, int scalerFlags);
  bool Built() const { return graph_ != nullptr; }
  int Push(AVFrame* frame);
  // 0 with a picture, AVERROR(EAGAIN) when more input is needed, another negative on failure.
  int Pull(AVFrame* frame);
  AVRational OutputTimeBase() const;
  void Free();

 private:
  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  int width_ = 0, height_ = 0, format_ = -1;
  AVRational sampleAspect_{0, 1};
};

// Degrees clockwise (0, 90, 180 or 270) a stream's pictures are turned to be upright.
int StreamRotation(const AVStream* stream);

}  // namespace qiro::player
