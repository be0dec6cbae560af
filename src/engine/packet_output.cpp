// One input packet (or none, to drain) through the decoders to the outputs, and the writing of
// output packets.
#include <limits>

#include "engine/custom_ffmpeg.h"
#include "engine/ffmpeg_exception.h"
#include "media/entry_points.h"
#include "media/logger.h"
#include "media/media_text.h"

namespace qiro {
namespace {

// Time base of input.pts, input.nextPts and state_.startTime. Rescaling into it turns stream ticks
// into microseconds, e.g. 90000 ticks at 1/90000 become 1000000.
constexpr AVRational kMicroseconds = {1, 1000000};

// These two results end a send/receive loop normally ("needs more input" or "finished"), so Decode
// and WritePacket do not count them as failures.
bool IsEndOrAgain(int result) {
  return result == AVERROR(EAGAIN) || result == AVERROR_EOF;
}

}  // namespace

// With rate emulation the input is read no faster than it plays.
void TCustomFFmpeg::EmulateRate(const TInputStream& input) const {
  // ahead is media time minus wall time elapsed since input.start, both in microseconds. For
  // example, pts 2,000,000 after 1,500,000 elapsed sleeps 500,000. A lead of 1000 or less is not
  // slept.
  if (!state_.rateEmulation)
    return;
  const std::int64_t ahead = input.pts - (lib::av_gettime() - input.start);
  if (ahead > 1000)
    lib::av_usleep(unsigned(ahead));
}

// A null packet drains the decoder and marks the input pastEnd. Returns false when a decode step
// set failed, and throws for a media type other than video, audio or subtitle.
bool TCustomFFmpeg::OutputPacket(TInputStream& input, const AVPacket* packet) {
  const AVRational timeBase = input.stream->time_base;
  // On the first call nextPts is seeded from pts, so the copy branch below has a value to advance.
  if (input.nextPts == AV_NOPTS_VALUE)
    input.nextPts = input.pts;
  // A packet dts resets both clocks, replacing whatever the previous packet's duration predicted.
  if (packet != nullptr && packet->dts != AV_NOPTS_VALUE)
    input.nextPts = input.pts = lib::av_rescale_q(packet->dts, timeBase, kMicroseconds);

  bool failed = false;
  if (input.decodingNeeded && input.decoderContext) {
    switch (input.stream->codecpar->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        DecodeVideo(input, packet, failed);
        break;
      case AVMEDIA_TYPE_AUDIO:
        DecodeAudio(input, packet, failed);
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        DecodeSubtitle(input, packet, failed);
        break;
      default:
        throw FFmpegException("invalid codec_type");
    }
  } else if (packet != nullptr) {
    input.pts = input.nextPts;
    if (packet->duration > 0)
      input.nextPts += lib::av_rescale_q(packet->duration, timeBase, kMicroseconds);
  }
  // Stream copy needs a real packet, so draining stops here.
  if (packet == nullptr) {
    input.pastEnd = true;
    return !failed;
  }
  // Every output fed by this input with stream copy gets its own reference to the packet.
  for (const auto& output : run_.outputs) {
    if (output->source == &input && output->spec->streamCopy)
      CopyPacket(*output, input, packet);
  }
  return !failed;
}

// Drops packets before the start position and leading non-key video, then shifts timestamps so the
// start position becomes zero in the output time base.
void TCustomFFmpeg::CopyPacket(TOutputStream& output, TInputStream& input, const AVPacket* packet) {
  // Nothing before the start position, and no leading pictures that need earlier ones.
  const std::int64_t start = state_.startTime;
  // Packets without pts are not dropped by the start check.
  if (packet->pts != AV_NOPTS_VALUE &&
      lib::av_rescale_q(packet->pts, input.stream->time_base, kMicroseconds) < start) {
    return;
  }
  // frameNumber 0 means nothing has been copied to this output yet, so the key-frame check applies
  // only until the first packet is written.
  if (output.frameNumber == 0 && (packet->flags & AV_PKT_FLAG_KEY) == 0 &&
      state_.copyInitialNonKeyFrames == 0 &&
      input.stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
    return;
  }
  AVPacket* copy = output.packet.get();
  if (lib::av_packet_ref(copy, packet) < 0)
    throw FFmpegException("Not enough memory");
  lib::av_packet_rescale_ts(copy, input.stream->time_base, output.stream->time_base);
  // For example, a start of 2,000,000 microseconds with an output time base of 1/90000 subtracts
  // 180000 from pts and dts.
  const std::int64_t shift = lib::av_rescale_q(start, kMicroseconds, output.stream->time_base);
  if (copy->pts != AV_NOPTS_VALUE)
    copy->pts -= shift;
  if (copy->dts != AV_NOPTS_VALUE)
    copy->dts -= shift;
  copy->stream_index = output.stream->index;
  // Copied bytes are counted per media type, with any type other than video or audio counted as
  // other.
  const AVMediaType type = input.stream->codecpar->codec_type;
  (type == AVMEDIA_TYPE_VIDEO   ? videoBytes_
   : type == AVMEDIA_TYPE_AUDIO ? audioBytes_
                                : otherBytes_) += copy->size;
  ++output.frameNumber;
  WritePacket(output, copy);
}

// Without bitstream filters the packet goes straight to the muxer. Otherwise it passes through the
// chain, and each packet the last filter yields is written and freed here.
void TCustomFFmpeg::WritePacket(TOutputStream& output, AVPacket* packet) {
  const auto mux = [&](AVPacket* ready) {
    std::lock_guard lock(muxMutex_);
    // muxTime keeps the furthest end time in seconds, preferring dts. For example, dts 90000 plus
    // duration 3000 at 1/90000 gives 1.0333. The max keeps it from going backwards.
    const std::int64_t stamp = ready->dts != AV_NOPTS_VALUE ? ready->dts : ready->pts;
    if (stamp != AV_NOPTS_VALUE) {
      const double end = double(stamp + ready->duration) * av_q2d(output.stream->time_base);
      output.muxTime = std::max(output.muxTime, end);
    }
    AVFormatContext* file = Output(output.file);
    int written = lib::av_interleaved_write_frame(file, ready);
    // Some muxers do not pass on a failed write of the buffered bytes: a full disk would
    // otherwise be noticed only at the trailer, after converting the whole file for nothing.
    if (written >= 0 && file->pb != nullptr && file->pb->error < 0)
      written = file->pb->error;
    if (written < 0)
      throw FFmpegException(ErrorToText("av_interleaved_write_frame()", written));
    // Counted per file and per stream only after a successful write.
    ++outputs_[std::size_t(output.file)]->packetsWritten;
    ++output.packetsWritten;
  };
  if (output.bitstreamFilters.empty()) {
    mux(packet);
    return;
  }
  // Through each filter of the chain in turn; a filter may hold packets back or split them.
  std::vector<AVPacket*> pending{packet};
  for (std::size_t i = 0; i < output.bitstreamFilters.size(); ++i) {
    AVBSFContext* filter = output.bitstreamFilters[i].get();
    std::vector<AVPacket*> produced;
    for (AVPacket* item : pending) {
      // Each sent packet is followed by receiving until the filter returns an error code. "Again"
      // there means it wants more input.
      int result = lib::av_bsf_send_packet(filter, item);
      while (result >= 0) {
        AVPacket* out = lib::av_packet_alloc();
        result = lib::av_bsf_receive_packet(filter, out);
        if (result < 0) {
          lib::av_packet_free(&out);
          break;
        }
        produced.push_back(out);
      }
      // The caller's packet is never freed here, only the intermediates.
      if (item != packet)
        lib::av_packet_free(&item);
      // On a real filter error the packets produced so far are freed. Then it throws if
      // exitOnError is set, otherwise it logs and drops this packet.
      if (result < 0 && !IsEndOrAgain(result)) {
        const std::string text =
            Format("%s failed for stream %d, codec %s", filter->filter->name, output.stream->index,
                   output.spec->streamCopy ? "copy" : output.Codec()->codec->name);
        for (AVPacket* made : produced)
          lib::av_packet_free(&made);
        if (state_.exitOnError)
          throw FFmpegException(ErrorToText(text, result));
        TFFLogger::Instance().Log(this, llError, ErrorToText(text, result));
        return;
      }
    }
    // This filter's output becomes the next filter's input.
    pending = std::move(produced);
  }
  // Each packet is freed after muxing. If muxing throws, it and all later ones are freed before
  // rethrowing.
  for (std::size_t k = 0; k < pending.size(); ++k) {
    try {
      mux(pending[k]);
    } catch (...) {
      for (std::size_t j = k; j < pending.size(); ++j)
        lib::av_packet_free(&pending[j]);
      throw;
    }
    lib::av_packet_free(&pending[k]);
  }
}

// A null packet flushes the decoder. A send result of "again" or "end" is not a failure. Every
// available frame is received, stamped, handed to perFrame and then unreferenced so the frame
// object can be reused.
template <typename PerFrame>
void TCustomFFmpeg::Decode(TInputStream& input, const AVPacket* packet, bool& failed,
                           PerFrame perFrame) {
  AVCodecContext* decoder = input.decoderContext.get();
  const int sent = lib::avcodec_send_packet(decoder, packet);
  if (sent < 0 && !IsEndOrAgain(sent)) {
    failed = true;
    return;
  }
  AVFrame* decoded = input.decoded.get();
  for (;;) {
    const int received = lib::avcodec_receive_frame(decoder, decoded);
    if (IsEndOrAgain(received))
      break;
    if (received < 0) {
      failed = true;
      break;
    }
    // The frame's best-effort timestamp in microseconds wins, and the predicted nextPts is the
    // fallback.
    input.pts = decoded->best_effort_timestamp != AV_NOPTS_VALUE
                    ? lib::av_rescale_q(decoded->best_effort_timestamp, input.stream->time_base,
                                        kMicroseconds)
                    : input.nextPts;
    perFrame(decoded);
    lib::av_frame_unref(decoded);
  }
}

// Frame length comes from avg_frame_rate, else r_frame_rate. For example, 30000/1001 gives 33367
// microseconds; with both zero, nextPts stays at pts.
void TCustomFFmpeg::DecodeVideo(TInputStream& input, const AVPacket* packet, bool& failed) {
  const AVRational rate = input.stream->avg_frame_rate.num != 0 ? input.stream->avg_frame_rate
                                                                : input.stream->r_frame_rate;
  Decode(input, packet, failed, [&](AVFrame* decoded) {
    input.nextPts = input.pts + (rate.num != 0 ? lib::av_rescale(1000000, rate.den, rate.num) : 0);
    EmulateRate(input);
    ++hookFrames_;
    // Pictures before the start position are decoded (and hooked), not output.
    const bool beforeStart = input.pts < state_.startTime;
    if (!beforeStart || hookStage_)
      EmitPicture(input, Upright(input, decoded), beforeStart);
  });
}

// Frame length comes from the sample count, e.g. 1024 samples at 48000 Hz give 21333 microseconds.
// A sample rate of at least 1 avoids dividing by zero.
void TCustomFFmpeg::DecodeAudio(TInputStream& input, const AVPacket* packet, bool& failed) {
  Decode(input, packet, failed, [&](AVFrame* decoded) {
    const std::int64_t length =
        lib::av_rescale(decoded->nb_samples, 1000000, std::max(decoded->sample_rate, 1));
    input.nextPts = input.pts + length;
    EmulateRate(input);
    const std::int64_t start = state_.startTime;
    if (input.pts + length <= start)
      return;  // all before the start position
    // Of a frame that begins before the start position only the part after it is output.
    const int leading = input.pts < start
                            ? int(lib::av_rescale(start - input.pts, decoded->sample_rate, 1000000))
                            : 0;
    for (const auto& output : run_.outputs) {
      if (output->source == &input && output->encodingNeeded)
        AudioOut(*output, input, decoded, leading);
    }
  });
}

void TCustomFFmpeg::DecodeSubtitle(TInputStream& input, const AVPacket* packet, bool& failed) {
  // The subtitle decoder takes a packet even when flushing, so a null packet is replaced by an
  // allocated empty one, freed right after decoding.
  AVPacket* empty = nullptr;
  if (packet == nullptr) {
    empty = lib::av_packet_alloc();
    packet = empty;
  }
  AVSubtitle subtitle{};
  int got = 0;
  const int used = lib::avcodec_decode_subtitle2(input.decoderContext.get(), &subtitle, &got,
                                                 const_cast<AVPacket*>(packet));
  if (empty != nullptr)
    lib::av_packet_free(&empty);
  if (used < 0) {
    failed = true;
    return;
  }
  // got 0 means the decoder produced no subtitle from this packet.
  if (got == 0)
    return;
  // From here the decoded subtitle is freed on every return or throw.
  struct TSubtitleFree {
    AVSubtitle& subtitle;
    ~TSubtitleFree() { lib::avsubtitle_free(&subtitle); }
  } release{subtitle};
  if (subtitle.pts == AV_NOPTS_VALUE) {
    if (state_.exitOnError)
      throw FFmpegException("Subtitle packets must have a pts");
    TFFLogger::Instance().Log(this, llError, "Subtitle packets must have a pts");
    return;
  }
  // subtitle.pts is compared in microseconds, like the other start checks.
  if (subtitle.pts < state_.startTime)
    return;  // before the start position
  for (const auto& output : run_.outputs) {
    if (output->source != &input || !output->encodingNeeded)
      continue;
    AVCodecContext* encoder = output->Codec();
    // One 1 MiB encode buffer is allocated per output on first use and reused. Each packet points
    // into it, not owning the data.
    static constexpr int kBufferSize = 1024 * 1024;
    if (!output->subtitleBuffer)
      output->subtitleBuffer.reset(static_cast<std::uint8_t*>(lib::av_malloc(kBufferSize)));
    // DVB subtitles are encoded twice: once to draw them, once to clear them.
    const int passes = encoder->codec_id == AV_CODEC_ID_DVB_SUBTITLE ? 2 : 1;
    const std::int64_t start = subtitle.pts - state_.startTime;
    for (int pass = 0; pass < passes; ++pass) {
      // pts moves forward by start_display_time (milliseconds) and the display window becomes
      // relative. For example, 500..3000 ms becomes pts+500000 with 0..2500. Pass 1 encodes no
      // rectangles.
      AVSubtitle shifted = subtitle;
      shifted.pts =
          start + lib::av_rescale_q(subtitle.start_display_time, {1, 1000}, kMicroseconds);
      shifted.end_display_time -= shifted.start_display_time;
      shifted.start_display_time = 0;
      if (pass == 1)
        shifted.num_rects = 0;
      const int size = lib::avcodec_encode_subtitle(encoder, output->subtitleBuffer.get(),
                                                    kBufferSize, &shifted);
      if (size < 0)
        throw FFmpegException("Subtitle encoding failed");
      AVPacket* packet = output->packet.get();
      // The reused packet is emptied first because its data is replaced by a pointer into
      // subtitleBuffer.
      lib::av_packet_unref(packet);
      packet->data = output->subtitleBuffer.get();
      packet->size = size;
      packet->stream_index = output->stream->index;
      packet->pts = lib::av_rescale_q(shifted.pts, kMicroseconds, output->stream->time_base);
      if (encoder->codec_id == AV_CODEC_ID_DVB_SUBTITLE) {
        // Pass 0 adds the start display time and pass 1 the end display time, each multiplied by
        // 90.
        packet->pts += 90 * (pass == 0 ? subtitle.start_display_time : subtitle.end_display_time);
      }
      packet->dts = packet->pts;
      otherBytes_ += size;
      WritePacket(*output, packet);
    }
  }
}

}  // namespace qiro
