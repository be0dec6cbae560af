#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/engine_files.h"
#include "media/av_ptr.h"
#include "media/file_util.h"

namespace qiro {

struct TFilterGraphFree {
  void operator()(AVFilterGraph* graph) const { lib::avfilter_graph_free(&graph); }
};
using TFilterGraphPtr = std::unique_ptr<AVFilterGraph, TFilterGraphFree>;

// One stream of an input, as the run reads it.
struct TInputStream {
  int file = 0;
  int index = 0;
  AVStream* stream = nullptr;
  const AVCodec* decoder = nullptr;  // chosen by name when the input was opened, or found
  TCodecContextPtr decoderContext;   // open while the run decodes this stream
  bool used = false;
  bool decodingNeeded = false;
  std::int64_t pts = 0;                   // µs: the current time stamp
  std::int64_t nextPts = AV_NOPTS_VALUE;  // µs: the one expected next
  bool isStart = true;
  std::int64_t start = 0;  // wall clock µs at the start, for rate emulation
  bool pastRecordingTime = false;
  bool pastEnd = false;
  TFramePtr decoded;  // reused for every decoded frame

  // Video recorded sideways (a display rotation): the clockwise turn that makes its pictures
  // upright, and the graph that turns them, made for the decoded size and format.
  int turn = 0;
  TFilterGraphPtr turnGraph;
  AVFilterContext* turnSource = nullptr;
  AVFilterContext* turnSink = nullptr;
  int turnWidth = 0, turnHeight = 0, turnFormat = -1;
  TFramePtr upright;
};

struct TSwrFree {
  void operator()(SwrContext* context) const { lib::swr_free(&context); }
};
struct TAudioFifoFree {
  void operator()(AVAudioFifo* fifo) const { lib::av_audio_fifo_free(fifo); }
};
struct TBsfFree {
  void operator()(AVBSFContext* context) const { lib::av_bsf_free(&context); }
};

struct TFileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// One stream of an output, with what the run needs to fill it.
struct TOutputStream {
  int file = 0;
  int index = 0;
  AVStream* stream = nullptr;
  TOutputStreamSpec* spec = nullptr;  // owned by the output
  TInputStream* source = nullptr;
  TInputStream* sync = nullptr;
  bool encodingNeeded = false;
  std::int64_t syncOpts = 0;  // the next output time stamp, in the encoder's time base
  // A copied stream counts on the reader while the reports read it on the task's thread.
  std::atomic<int> frameNumber{0};
  std::int64_t packetsWritten = 0;

  // Video: the crop margins and the picture size and format the filter graph was made for.
  int cropTop = 0, cropBottom = 0, cropLeft = 0, cropRight = 0;
  int inputWidth = 0, inputHeight = 0;
  AVPixelFormat inputFormat = AV_PIX_FMT_NONE;
  TFilterGraphPtr graph;
  AVFilterContext* graphSource = nullptr;
  AVFilterContext* graphSink = nullptr;

  // Every encoded output: a reusable packet, the muxing time reached (seconds), the quality
  // of the last coded picture.
  TPacketPtr packet;
  double muxTime = 0;
  float quality = -1;
  // With PSNR on: the squared errors of Y, U and V of the last coded picture, and of all.
  std::array<std::uint64_t, 3> pictureError{};
  std::array<std::uint64_t, 3> errorSum{};
  std::vector<std::unique_ptr<AVBSFContext, TBsfFree>> bitstreamFilters;
  TFramePtr filtered;  // video: what the filter graph gives

  // Audio: conversion to the encoder's format, rate and layout; samples waiting for a full
  // frame; the frame handed to the encoder.
  std::unique_ptr<SwrContext, TSwrFree> resampler;
  std::unique_ptr<AVAudioFifo, TAudioFifoFree> fifo;
  TFramePtr audioFrame;
  int audioFrameCapacity = 0;
  std::vector<const std::uint8_t*> inputPlanes;
  std::vector<std::uint8_t*> convertedPlanes;
  TAvBuffer<std::uint8_t> converted;
  int convertedCapacity = 0;  // samples per channel the buffer holds
  std::int64_t samplesSent = 0;

  TAvBuffer<std::uint8_t> subtitleBuffer;  // 1 MiB, made on first use

  // Two-pass encoding: the statistics written in pass 1, read for pass 2.
  std::unique_ptr<std::FILE, TFileClose> passLog;
  TFileContents passStatistics;

  AVCodecContext* Codec() const { return spec->codec.get(); }
};

// The stream tables of a run: every stream of every input, and of every output, in order.
struct TRunTables {
  std::vector<std::unique_ptr<TInputStream>> inputs;
  std::vector<std::unique_ptr<TOutputStream>> outputs;
};

}  // namespace qiro
