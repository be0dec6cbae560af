// The transcode loop: packets are read from the input whose outputs lag most, decoded,
// re-encoded or copied, and written; then everything is flushed and the trailers written.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/custom_ffmpeg.h"
#include "engine/ffmpeg_exception.h"
#include "media/entry_points.h"
#include "media/logger.h"
#include "media/media_text.h"

namespace qiro {
namespace {

constexpr AVRational kMicroseconds = {1, 1000000};

// The bitstream filters of a stream, made for its final parameters.
void InitBitstreamFilters(TOutputStream& output) {
  const AVCodecParameters* parameters = output.stream->codecpar;
  AVRational timeBase = output.stream->time_base;
  for (const TBitstreamFilterSpec& spec : output.spec->bitstreamFilters) {
    const AVBitStreamFilter* filter = lib::av_bsf_get_by_name(spec.name.c_str());
    AVBSFContext* context = nullptr;
    if (filter == nullptr || lib::av_bsf_alloc(filter, &context) < 0)
      throw FFmpegException(Format("Unknown bitstream filter %s", spec.name.c_str()));
    output.bitstreamFilters.emplace_back(context);
    lib::avcodec_parameters_copy(context->par_in, parameters);
    context->time_base_in = timeBase;
    if (lib::av_bsf_init(context) < 0)
      throw FFmpegException(Format("Error initializing bitstream filter: %s", spec.name.c_str()));
    parameters = context->par_out;
    timeBase = context->time_base_out;
  }
}

}  // namespace

void TCustomFFmpeg::Transcode() {
  SetupRun();
  for (const auto& output : run_.outputs) {
    output->packet.reset(lib::av_packet_alloc());
    output->filtered.reset(lib::av_frame_alloc());
    InitBitstreamFilters(*output);
  }
  for (const auto& input : run_.inputs)
    input->decoded.reset(lib::av_frame_alloc());
  packet_.reset(lib::av_packet_alloc());
  inputEnded_.assign(std::size_t(InputCount()), false);
  noPacket_.assign(std::size_t(InputCount()), false);

  loopStart_ = lib::av_gettime();
  lastReport_ = loopStart_;
  currentInput_ = 0;
  sizeLimitReached_ = false;
  RunStages();
  // A stop or the file-size limit is the user's own end; what was written then stays.
  if (!stopRequest_ && !sizeLimitReached_)
    CheckOutputsReceived();
  WriteTrailers();
  Report(-1, true);
  CloseCodecs();
  finished_ = !stopRequest_;
}

// Reads the inputs, packet after packet from the one whose outputs lag most, and hands every
// packet to its decoder or to the outputs that copy it; then drains the decoders. Decoded
// pictures and the places for progress reports go on to the video stage.
void TCustomFFmpeg::ReadInputs() {
  std::vector<std::size_t> firstStream(std::size_t(InputCount()), 0);
  for (std::size_t i = run_.inputs.size(); i-- > 0;)
    firstStream[std::size_t(run_.inputs[i]->file)] = i;
  AVPacket* packet = packet_.get();

  while (!stopRequest_ && !stagesCancelled_) {
    // Pause holds the loop here, between packets and outside every lock.
    WaitWhilePaused();
    if (stopRequest_ || stagesCancelled_)
      break;
    bool leave = false;
    const int file = ChooseInput(leave);
    if (leave)
      break;
    if (file < 0) {
      bool waiting = false;
      for (bool flag : noPacket_)
        waiting = waiting || flag;
      if (joinMode_ || !waiting)
        break;
      noPacket_.assign(noPacket_.size(), false);
      lib::av_usleep(10000);
      continue;
    }
    if (state_.limitFileSize != 0 && Output(0)->pb != nullptr &&
        lib::avio_seek(Output(0)->pb, 0, SEEK_CUR) > state_.limitFileSize) {
      sizeLimitReached_ = true;
      break;
    }

    const int read = lib::av_read_frame(Input(file), packet);
    if (read == AVERROR(EAGAIN)) {
      noPacket_[std::size_t(file)] = true;
      continue;
    }
    if (read < 0) {
      inputEnded_[std::size_t(file)] = true;
      if (state_.shortest && !joinMode_)
        break;
      if (joinMode_) {
        SwitchSegment(file);
        if (file == InputCount() - 1)
          break;
      }
      continue;
    }
    noPacket_.assign(noPacket_.size(), false);
    if (state_.packetDump)
      TFFLogger::Instance().LogFmt(this, llInfo, "packet: stream %d size %d", packet->stream_index,
                                   packet->size);

    const std::size_t streamAt = firstStream[std::size_t(file)] + std::size_t(packet->stream_index);
    TInputStream* input =
        packet->stream_index < int(Input(file)->nb_streams) && streamAt < run_.inputs.size()
            ? run_.inputs[streamAt].get()
            : nullptr;
    if (input != nullptr && input->used) {
      PreparePacket(inputs_[std::size_t(file)], *input, packet);
      const AVRational timeBase = input->stream->time_base;
      if (state_.recordingTime != std::numeric_limits<std::int64_t>::max() &&
          packet->pts != AV_NOPTS_VALUE &&
          lib::av_compare_ts(packet->pts, timeBase, state_.recordingTime + state_.startTime,
                             kMicroseconds) >= 0) {
        input->pastRecordingTime = true;
      } else if (!DecodePacket(*input, packet)) {
        lib::av_packet_unref(packet);
        continue;
      }
    }
    lib::av_packet_unref(packet);
    EmitPacketDone(file);
  }

  for (const auto& input : run_.inputs) {
    if (input->decodingNeeded && !input->pastEnd)
      OutputPacket(*input, nullptr);
  }
}

bool TCustomFFmpeg::DecodePacket(TInputStream& input, const AVPacket* packet) {
  if (OutputPacket(input, packet))
    return true;
  const std::string text =
      Format("Error while decoding stream #%d.%d (%s)", input.file, input.index,
             MediaTypeToText(input.stream->codecpar->codec_type).c_str());
  if (state_.exitOnError)
    throw FFmpegException(text);
  if (state_.verbose >= 0)
    TFFLogger::Instance().Log(this, llVerbose, text);
  return false;
}

// Every output gets its trailer, also when an earlier one failed; the first failure then ends
// the task, and the outputs without a trailer are deleted when the task lets go of them.
void TCustomFFmpeg::WriteTrailers() {
  std::string failure;
  for (int file = 0; file < OutputCount(); ++file) {
    TOutputFile& output = *outputs_[std::size_t(file)];
    if (!output.headerWritten || output.trailerWritten)
      continue;
    const int written = lib::av_write_trailer(output.context.get());
    if (written < 0) {
      if (failure.empty())
        failure = ErrorToText("av_write_trailer()", written);
      continue;
    }
    output.trailerWritten = true;
  }
  if (!failure.empty())
    throw FFmpegException(failure);
}

// An output that received no packet is no conversion: the task fails with the likely cause,
// and the output, which then lacks its trailer, is deleted. A start at or past the end of the
// input fails as well when a stream got nothing: what an encoder gives on its flush alone (a
// few samples at the very end) is no conversion either.
void TCustomFFmpeg::CheckOutputsReceived() const {
  const TInputFile& input = inputs_.front();
  const std::int64_t duration = input.context->duration;
  const bool startAtEnd = input.startTime > 0 && duration != AV_NOPTS_VALUE && duration >= 0 &&
                          input.startTime >= duration;
  const bool streamWithout =
      std::any_of(run_.outputs.begin(), run_.outputs.end(),
                  [](const auto& output) { return output->packetsWritten == 0; });
  for (int file = 0; file < OutputCount(); ++file) {
    if (outputs_[std::size_t(file)]->packetsWritten > 0 && !(startAtEnd && streamWithout))
      continue;
    if (startAtEnd) {
      throw FFmpegException(Format("the trim start %.1f s is past the end of the file (%.1f s)",
                                   double(input.startTime) / 1e6, double(duration) / 1e6));
    }
    throw FFmpegException(
        Format("nothing was written to output file #%d: the input gave nothing for it", file));
  }
}

int TCustomFFmpeg::ChooseInput(bool& leave) {
  if (joinMode_) {
    for (const auto& output : run_.outputs) {
      if (output->file == currentInput_ &&
          output->frameNumber >= state_.maxFrames[std::size_t(output->Codec()->codec_type) & 3]) {
        leave = true;
        return -1;
      }
    }
    return inputEnded_[std::size_t(currentInput_)] ? -1 : currentInput_;
  }
  double best = std::numeric_limits<double>::max();
  int chosen = -1;
  for (const auto& output : run_.outputs) {
    const TInputStream& input = *output->source;
    const std::size_t file = std::size_t(input.file);
    if (input.pastRecordingTime || noPacket_[file])
      continue;
    // Of one input there is nothing to choose (and the stages that own these times may be at
    // work on them).
    double metric = 0;
    if (InputCount() > 1 && state_.inputSync) {
      metric = double(input.pts);
    } else if (InputCount() > 1) {
      std::lock_guard lock(muxMutex_);
      metric = output->muxTime;
    }
    if (!inputEnded_[file] && metric < best) {
      best = metric;
      chosen = input.file;
    }
    const AVMediaType type = output->stream->codecpar->codec_type;
    if (frameLimits_ && type >= 0 && type < 4 &&
        output->frameNumber >= state_.maxFrames[std::size_t(type)]) {
      leave = true;
      return -1;
    }
  }
  return chosen;
}

void TCustomFFmpeg::PreparePacket(TInputFile& file, TInputStream& input, AVPacket* packet) {
  const AVRational timeBase = input.stream->time_base;
  const std::int64_t offset = lib::av_rescale_q(file.tsOffset, kMicroseconds, timeBase);
  if (packet->dts != AV_NOPTS_VALUE)
    packet->dts += offset;
  if (packet->pts != AV_NOPTS_VALUE)
    packet->pts += offset;
  const double scale = input.index < kMaxStreams ? file.tsScale[std::size_t(input.index)] : 0;
  if (scale != 0) {
    if (packet->dts != AV_NOPTS_VALUE)
      packet->dts = std::llround(double(packet->dts) * scale);
    if (packet->pts != AV_NOPTS_VALUE)
      packet->pts = std::llround(double(packet->pts) * scale);
  }
  const AVFormatContext* context = file.context.get();
  if (packet->dts != AV_NOPTS_VALUE && input.nextPts != AV_NOPTS_VALUE &&
      (context->iformat->flags & AVFMT_TS_DISCONT) != 0 && !state_.copyTimestamps) {
    const std::int64_t dts = lib::av_rescale_q(packet->dts, timeBase, kMicroseconds);
    const std::int64_t delta = dts - input.nextPts;
    if (std::llabs(delta) > std::int64_t(state_.dtsDeltaThreshold * 1000000) ||
        dts + 1 < input.pts) {
      file.tsOffset -= delta;
      const std::int64_t shift = lib::av_rescale_q(delta, kMicroseconds, timeBase);
      packet->dts -= shift;
      if (packet->pts != AV_NOPTS_VALUE)
        packet->pts -= shift;
      if (state_.verbose >= 3) {
        TFFLogger::Instance().LogFmt(
            this, llVerbose, "timestamp discontinuity %lld, new offset= %lld",
            static_cast<long long>(delta), static_cast<long long>(file.tsOffset));
      }
    }
  }
}

void TCustomFFmpeg::FlushEncoders(bool video, bool others) {
  for (const auto& output : run_.outputs) {
    if (!output->encodingNeeded || !output->spec->codec)
      continue;
    AVCodecContext* codec = output->Codec();
    if (!(codec->codec_type == AVMEDIA_TYPE_VIDEO ? video : others))
      continue;
    if (codec->codec_type == AVMEDIA_TYPE_VIDEO && output->graphSource != nullptr) {
      // The end of the pictures: what the graph still holds goes out first.
      if (lib::av_buffersrc_add_frame_flags(output->graphSource, nullptr, 0) >= 0) {
        while (!stopRequest_ &&
               lib::av_buffersink_get_frame(output->graphSink, output->filtered.get()) >= 0) {
          VideoOut(*output, output->filtered.get(), output->source->pts, hookFrames_);
          lib::av_frame_unref(output->filtered.get());
        }
      }
    } else if (codec->codec_type == AVMEDIA_TYPE_AUDIO) {
      EncodeAudioFrames(*output, true);
    }
    if (codec->codec_type == AVMEDIA_TYPE_VIDEO || codec->codec_type == AVMEDIA_TYPE_AUDIO) {
      if (lib::avcodec_send_frame(codec, nullptr) >= 0)
        ReceivePackets(*output);
    }
  }
}

void TCustomFFmpeg::SwitchSegment(int input) {
  for (const auto& stream : run_.inputs) {
    if (stream->file != input || !stream->decodingNeeded)
      continue;
    OutputPacket(*stream, nullptr);
    if (stream->decoderContext)
      lib::avcodec_flush_buffers(stream->decoderContext.get());
    stream->pastEnd = true;
  }
  if (input + 1 >= InputCount())
    return;
  // The next segment continues the same streams: its time stamps follow this one's.
  double segmentEnd = 0;
  for (const auto& output : run_.outputs) {
    if (output->file == input) {
      std::lock_guard lock(muxMutex_);
      segmentEnd = std::max(segmentEnd, output->muxTime);
    }
  }
  for (const auto& next : run_.outputs) {
    if (next->file != input + 1)
      continue;
    for (const auto& previous : run_.outputs) {
      if (previous->file == input && previous->index == next->index) {
        next->frameNumber = previous->frameNumber.load();
        next->syncOpts = previous->syncOpts;
        next->samplesSent = previous->samplesSent;
        next->muxTime = previous->muxTime;
      }
    }
  }
  inputs_[std::size_t(input + 1)].tsOffset += std::llround(segmentEnd * 1000000);
  currentInput_ = input + 1;
}

void TCustomFFmpeg::CloseCodecs() {
  for (const auto& output : run_.outputs) {
    if (output->encodingNeeded && output->spec != nullptr)
      output->spec->codec.reset();
  }
  for (const auto& input : run_.inputs)
    input->decoderContext.reset();
}

}  // namespace qiro
