// Decoded audio to the audio encoders: conversion to the encoder's format, rate and layout,
// volume, drift correction, and encoding in the encoder's frame size.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/custom_ffmpeg.h"
#include "engine/ffmpeg_exception.h"
#include "media/entry_points.h"
#include "media/logger.h"
#include "media/media_text.h"

namespace qiro {
namespace {

// Volume is in 256ths. Floating samples are only scaled; integer ones are rounded half up and
// clamped, so int16 20000 at volume 512 gives (10240000 + 128) / 256 = 40000.5, floor 40000,
// clamped to 32767.
template <typename T>
void ScaleSamples(std::uint8_t* data, std::size_t count, int volume, double low, double high) {
  auto* samples = reinterpret_cast<T*>(data);
  for (std::size_t i = 0; i < count; ++i) {
    if constexpr (std::is_floating_point_v<T>) {
      samples[i] = T(samples[i] * volume / 256.0);
    } else {
      const double scaled = (double(samples[i]) * volume + 128) / 256.0;
      samples[i] = T(std::clamp(std::floor(scaled), low, high));
    }
  }
}

// Volume 256 leaves the samples as they are.
void ApplyVolume(std::uint8_t* const* planes, int planeCount, std::size_t samplesPerPlane,
                 AVSampleFormat format, int volume) {
  for (int plane = 0; plane < planeCount; ++plane) {
    std::uint8_t* data = planes[plane];
    // Planar formats map to their packed form, so both share a case; a packed buffer is one plane
    // holding every channel's samples. Formats not listed, such as unsigned 8-bit, stay unscaled.
    switch (lib::av_get_packed_sample_fmt(format)) {
      case AV_SAMPLE_FMT_S16:
        ScaleSamples<std::int16_t>(data, samplesPerPlane, volume, -32768, 32767);
        break;
      case AV_SAMPLE_FMT_S32:
        ScaleSamples<std::int32_t>(data, samplesPerPlane, volume, -2147483648.0, 2147483647.0);
        break;
      case AV_SAMPLE_FMT_FLT:
        ScaleSamples<float>(data, samplesPerPlane, volume, 0, 0);
        break;
      case AV_SAMPLE_FMT_DBL:
        ScaleSamples<double>(data, samplesPerPlane, volume, 0, 0);
        break;
      default:
        break;
    }
  }
}

}  // namespace

// The first frame of a stream fixes the resampler from its layout, format and rate to the
// encoder's, and creates the FIFO and the reusable encoding frame; later frames reuse them all.
void TCustomFFmpeg::AudioOut(TOutputStream& output, TInputStream& input, AVFrame* frame,
                             int leading) {
  AVCodecContext* encoder = output.Codec();
  const int outChannels = encoder->ch_layout.nb_channels;
  if (!output.resampler) {
    SwrContext* resampler = nullptr;
    if (lib::swr_alloc_set_opts2(
            &resampler, &encoder->ch_layout, encoder->sample_fmt, encoder->sample_rate,
            &frame->ch_layout, AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
        lib::swr_init(resampler) < 0) {
      lib::swr_free(&resampler);
      throw FFmpegException(Format("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                                   frame->ch_layout.nb_channels, frame->sample_rate, outChannels,
                                   encoder->sample_rate));
    }
    output.resampler.reset(resampler);
    output.fifo.reset(lib::av_audio_fifo_alloc(encoder->sample_fmt, outChannels, 1024));
    output.audioFrame.reset(lib::av_frame_alloc());
    if (!output.fifo || !output.audioFrame)
      throw FFmpegException("av_fifo_alloc fail");
  }
  SwrContext* resampler = output.resampler.get();

  int skip = leading;  // input samples to drop: before the start, or for drift correction
  if (state_.audioSyncMethod > 0) {
    // Samples already produced, in encoder-rate units: sent to the encoder, waiting in the FIFO,
    // and held in the resampler.
    const double written = double(output.samplesSent) + lib::av_audio_fifo_size(output.fifo.get()) +
                           double(lib::swr_get_delay(resampler, encoder->sample_rate));
    // Where the output should be by the input's time, minus where it is: at 48000 Hz, 1 s past the
    // start with 47000 written gives +1000 (output behind).
    const double delta = double(std::max(input.pts, state_.startTime) - state_.startTime) /
                             1000000.0 * encoder->sample_rate -
                         written;
    const double threshold = state_.audioDriftThreshold * encoder->sample_rate;
    // Gaps under 50 samples are ignored; at a stream's start any larger gap is corrected, later
    // only one beyond the threshold (0.1 gives 4800 at 48000 Hz).
    if (std::fabs(delta) > 50 && (input.isStart || std::fabs(delta) > threshold)) {
      // Method 1, or any stream start, corrects at once by dropping input or inserting silence;
      // otherwise the resampler stretches or squeezes the output.
      if (state_.audioSyncMethod == 1 || input.isStart) {
        const long samples = std::lrint(delta);
        if (samples < 0) {
          // The drop is rescaled to the input rate and capped at what the frame has left: -960 at
          // 48000 Hz from a 44100 Hz input drops 882 samples.
          const int discarded = int(std::min<std::int64_t>(
              lib::av_rescale(-samples, frame->sample_rate, encoder->sample_rate),
              frame->nb_samples - skip));
          skip += discarded;
          if (state_.verbose > 2)
            TFFLogger::Instance().LogFmt(this, llVerbose, "discarding %d audio samples", discarded);
        } else if (samples > 0) {
          // Silence goes straight into the FIFO in the encoder's format, ahead of this frame's
          // samples; if the buffer cannot be allocated, none is added.
          std::vector<std::uint8_t*> silence(std::size_t(outChannels), nullptr);
          if (lib::av_samples_alloc(silence.data(), nullptr, outChannels, int(samples),
                                    encoder->sample_fmt, 0) >= 0) {
            // av_samples_alloc puts every plane in one buffer starting at silence[0], which this
            // frees at the end of the block.
            TAvBuffer<std::uint8_t> owned(silence[0]);
            lib::av_samples_set_silence(silence.data(), 0, int(samples), outChannels,
                                        encoder->sample_fmt);
            lib::av_audio_fifo_write(output.fifo.get(), reinterpret_cast<void**>(silence.data()),
                                     int(samples));
            if (state_.verbose > 2)
              TFFLogger::Instance().LogFmt(this, llVerbose, "adding %d audio samples of silence",
                                           int(samples));
          }
        }
      } else {
        // A tenth of the gap, with delta's sign, spread over one second of output: delta 1000 at
        // 48000 Hz adds 100 samples over 48000.
        const int maxCompensation = int(delta > 0 ? delta : -delta) / 10;
        const int compensation =
            int(std::clamp(delta, -double(maxCompensation), double(maxCompensation)));
        lib::swr_set_compensation(resampler, compensation, encoder->sample_rate);
        if (state_.verbose > 2) {
          TFFLogger::Instance().LogFmt(
              this, llVerbose, "compensating audio timestamp drift:%f compensation:%d in:%d", delta,
              compensation, frame->nb_samples);
        }
      }
    }
    // Cleared on the first frame checked, so the unlimited start correction happens once per input
    // stream.
    input.isStart = false;
  }

  const int inCount = frame->nb_samples - skip;
  if (inCount <= 0)
    return;
  const int bytes = lib::av_get_bytes_per_sample(AVSampleFormat(frame->format));
  const bool planar = lib::av_sample_fmt_is_planar(AVSampleFormat(frame->format)) != 0;
  const int inChannels = frame->ch_layout.nb_channels;
  std::vector<const std::uint8_t*>& in = output.inputPlanes;
  // Pointers start past the skipped samples: skip × bytes per plane, or × channels too when
  // packed; 10 skipped stereo 16-bit samples are 40 bytes.
  in.assign(std::size_t(planar ? inChannels : 1), nullptr);
  for (std::size_t plane = 0; plane < in.size(); ++plane) {
    in[plane] =
        frame->extended_data[plane] + std::ptrdiff_t(skip) * bytes * (planar ? 1 : inChannels);
  }

  // Room for all the resampler can give out now, rounded up plus 16: 1024 samples from 44100 to
  // 48000 Hz with no delay give 1115 + 16 = 1131.
  const int capacity =
      int(lib::av_rescale_rnd(lib::swr_get_delay(resampler, frame->sample_rate) + inCount,
                              encoder->sample_rate, frame->sample_rate, AV_ROUND_UP)) +
      16;
  // The buffer only grows; the old allocation is released before the new one, which `converted`
  // then owns through its first plane.
  if (capacity > output.convertedCapacity) {
    output.convertedPlanes.assign(std::size_t(outChannels), nullptr);
    output.converted.reset();
    if (lib::av_samples_alloc(output.convertedPlanes.data(), nullptr, outChannels, capacity,
                              encoder->sample_fmt, 0) < 0) {
      throw FFmpegException("Out of memory in do_audio_out");
    }
    output.converted.reset(output.convertedPlanes[0]);
    output.convertedCapacity = capacity;
  }
  const int converted =
      lib::swr_convert(resampler, output.convertedPlanes.data(), capacity, in.data(), inCount);
  if (converted < 0)
    throw FFmpegException("av_audio_convert() failed");
  // Volume is applied after conversion, in the encoder's sample format; packed output is one plane
  // of converted × channels samples.
  if (state_.audioVolume != 256) {
    const bool outPlanar = lib::av_sample_fmt_is_planar(encoder->sample_fmt) != 0;
    ApplyVolume(output.convertedPlanes.data(), outPlanar ? outChannels : 1,
                std::size_t(converted) * (outPlanar ? 1 : std::size_t(outChannels)),
                encoder->sample_fmt, state_.audioVolume);
  }
  if (lib::av_audio_fifo_write(output.fifo.get(),
                               reinterpret_cast<void**>(output.convertedPlanes.data()),
                               converted) < converted) {
    throw FFmpegException("av_fifo_realloc2() failed");
  }
  EncodeAudioFrames(output, false);
}

// Moves FIFO samples to the encoder in frames, collecting packets after each. Without flush, a
// fixed-size encoder only gets whole frames and the rest waits; with flush, the resampler is
// drained first and the FIFO is emptied even after a stop.
void TCustomFFmpeg::EncodeAudioFrames(TOutputStream& output, bool flush) {
  if (!output.fifo)
    return;  // no audio arrived
  AVCodecContext* encoder = output.Codec();
  AVAudioFifo* fifo = output.fifo.get();
  // convertedCapacity > 0 shows the conversion buffer exists; null input makes swr_convert give
  // out what it still holds.
  if (flush && output.convertedCapacity > 0) {
    const int rest = lib::swr_convert(output.resampler.get(), output.convertedPlanes.data(),
                                      output.convertedCapacity, nullptr, 0);
    if (rest > 0)
      lib::av_audio_fifo_write(fifo, reinterpret_cast<void**>(output.convertedPlanes.data()), rest);
  }
  // A variable-size encoder takes the whole FIFO as one frame.
  const bool variable = encoder->frame_size <= 0 ||
                        (encoder->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
  const bool smallLast = (encoder->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
  AVFrame* frame = output.audioFrame.get();
  while (!stopRequest_ || flush) {
    const int available = lib::av_audio_fifo_size(fifo);
    if (available == 0 || (!variable && !flush && available < encoder->frame_size))
      break;
    const int wanted = variable ? available : encoder->frame_size;
    const int count = std::min(wanted, available);
    // One frame buffer, grown when needed and reused once the encoder lets go of it.
    if (output.audioFrameCapacity < wanted || frame->data[0] == nullptr) {
      lib::av_frame_unref(frame);
      frame->format = encoder->sample_fmt;
      frame->sample_rate = encoder->sample_rate;
      lib::av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
      frame->nb_samples = wanted;
      if (lib::av_frame_get_buffer(frame, 0) < 0)
        throw FFmpegException("Out of memory in do_audio_out");
      output.audioFrameCapacity = wanted;
    } else {
      // nb_samples is set to the full capacity first, so av_frame_make_writable, which makes a new
      // buffer while the encoder still references this one, keeps that size.
      frame->nb_samples = output.audioFrameCapacity;
      if (lib::av_frame_make_writable(frame) < 0)
        throw FFmpegException("Out of memory in do_audio_out");
    }
    lib::av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->extended_data), count);
    frame->nb_samples = count;
    if (!variable && count < encoder->frame_size && !smallLast) {
      // A last short frame, padded for an encoder that takes full frames only.
      lib::av_samples_set_silence(frame->extended_data, count, encoder->frame_size - count,
                                  encoder->ch_layout.nb_channels, encoder->sample_fmt);
      frame->nb_samples = encoder->frame_size;
    }
    // pts counts only the real samples sent, so padding does not move the clock.
    frame->pts = output.samplesSent;
    output.samplesSent += count;
    if (lib::avcodec_send_frame(encoder, frame) < 0)
      throw FFmpegException("Audio encoding failed");
    ReceivePackets(output);
    ++output.frameNumber;
  }
}

}  // namespace qiro
