// Sound: decoded on demand in the device's callback, converted to signed 16 bits.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/entry_points.h"
#include "player/player_core.h"

namespace qiro::player {
namespace {

// Reuse needs a converter built for this frame's exact sample format, rate and channel layout;
// when there is no converter, nothing fits.
bool ConverterFits(const TPlaybackState& state, const AVFrame* frame) {
  return state.audioConvert != nullptr && state.convertFormat == frame->format &&
         state.convertRate == frame->sample_rate &&
         lib::av_channel_layout_compare(&state.convertLayout, &frame->ch_layout) == 0;
}

// Builds a converter to interleaved signed 16-bit at the device's rate and channel count, then
// records the frame's input so ConverterFits can match later frames.
bool MakeConverter(TPlaybackState& state, const AVFrame* frame) {
  if (state.audioConvert != nullptr)
    lib::swr_free(&state.audioConvert);
  AVChannelLayout output{};
  lib::av_channel_layout_default(&output, state.audioChannels);
  const int made =
      lib::swr_alloc_set_opts2(&state.audioConvert, &output, AV_SAMPLE_FMT_S16, state.audioRate,
                               const_cast<AVChannelLayout*>(&frame->ch_layout),
                               AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
  // The default output layout is needed only by the setup call, so it is released straight away.
  lib::av_channel_layout_uninit(&output);
  // On failure the half-built converter is freed and audioConvert becomes null, so the next frame
  // tries to build one again.
  if (made < 0 || lib::swr_init(state.audioConvert) < 0) {
    lib::swr_free(&state.audioConvert);
    const char* from = lib::av_get_sample_fmt_name(AVSampleFormat(frame->format));
    state.player.LogFmt(llError, "Cannot convert %s sample format to %s sample format",
                        from != nullptr ? from : "unknown",
                        lib::av_get_sample_fmt_name(AV_SAMPLE_FMT_S16));
    return false;
  }
  state.convertFormat = frame->format;
  state.convertRate = frame->sample_rate;
  // The old layout is released before the copy so that any data it holds is not leaked.
  lib::av_channel_layout_uninit(&state.convertLayout);
  lib::av_channel_layout_copy(&state.convertLayout, &frame->ch_layout);
  return true;
}

// Converts the decoded frame into the sample buffer; its size in bytes, or -1.
int ConvertFrame(TPlaybackState& state, const AVFrame* frame) {
  if (!ConverterFits(state, frame) && !MakeConverter(state, frame))
    return -1;
  // One sample frame is one 16-bit sample for each channel.
  const int frameBytes = 2 * state.audioChannels;
  // Room for the sample correction to add a tenth.
  const int capacity = int(state.audioBuffer.size()) * 10 / 11 / frameBytes;
  std::uint8_t* out[1] = {state.audioBuffer.data()};
  const int samples =
      lib::swr_convert(state.audioConvert, out, capacity,
                       const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
  if (samples < 0) {
    state.player.Log(llError, "av_audio_convert() failed");
    return -1;
  }
  return samples * frameBytes;
}

}  // namespace

// Returns the byte count of one converted frame in audioBuffer, or -1 when paused, aborted, or
// when no packet is queued yet. It alternates between taking frames from the decoder and sending
// it the next queued packet.
int AudioDecodeFrame(TPlaybackState& state) {
  AVCodecContext* codec = state.audioCodec.get();
  AVFrame* frame = state.audioFrame.get();
  AVPacket packet{};
  for (;;) {
    // Checked on every pass, so a pause or abort ends decoding at once and the callback plays
    // silence.
    if (state.paused || state.audioq.Aborted())
      return -1;
    // While a packet has been sent, the decoder may still hold frames, and they are taken out
    // before another packet goes in.
    if (state.audioPacketSent) {
      const int received = lib::avcodec_receive_frame(codec, frame);
      if (received == 0) {
        const int size = ConvertFrame(state, frame);
        const std::int64_t pts = frame->pts;
        lib::av_frame_unref(frame);
        // A frame whose conversion fails or is empty is dropped, and the next one is tried.
        if (size <= 0)
          continue;
        // The pts sets the clock to the frame's start. The frame's duration is added below, so
        // audioClock ends up at the end of the decoded data.
        if (pts != AV_NOPTS_VALUE)
          state.audioClock = double(pts) * av_q2d(state.audioStream.load()->time_base);
        // With no video, the first sound after a flush starts a new position epoch.
        if (state.audioAfterFlush && state.videoStream == nullptr) {
          state.positionEpoch += 1;
          state.EndStateRaised = false;  // sound after a seek: the end may come again
        }
        state.audioAfterFlush = false;
        // For example, 1764 bytes in stereo at 44100 Hz adds 1764 / 176400 = 0.01 s to the clock.
        const double bytesPerSecond = 2.0 * state.audioChannels * state.audioRate;
        state.audioClock = state.audioClock + size / bytesPerSecond;
        return size;
      }
      // In every nonzero case the loop goes on to fetch the next packet.
      if (received == AVERROR_EOF)
        state.audioFinished = true;
      state.audioPacketSent = false;
    }
    // Never wait for the read thread: no packet now means silence for now.
    if (state.audioq.Get(packet, false) <= 0)
      return -1;
    // A flush packet marks a seek: the decoder's buffered state is dropped and the finished flag
    // is cleared.
    if (IsFlushPacket(packet)) {
      lib::avcodec_flush_buffers(codec);
      state.audioFinished = false;
      state.audioAfterFlush = true;
      continue;
    }
    // A packet without data asks the decoder to drain, and sending null puts it into draining
    // mode.
    const bool drain = packet.data == nullptr;
    const int sent = lib::avcodec_send_packet(codec, drain ? nullptr : &packet);
    // The queue's reference belongs to this function, so it is released whatever the send
    // returned.
    lib::av_packet_unref(&packet);
    // AVERROR_EOF, which means draining has already begun, still counts as sent so frames are
    // received again; other errors drop the packet.
    if (sent < 0 && sent != AVERROR_EOF) {
      state.player.Log(llInfo, "avcodec_decode_audio2() failed");
      continue;
    }
    state.audioPacketSent = true;
  }
}

// Lengthens or shortens a decoded buffer so that the audio clock follows a video or external
// master, and returns the new length in bytes. When audio is the master, the size is returned
// unchanged.
int SynchronizeAudio(TPlaybackState& state, std::uint8_t* samples, int size, int capacity) {
  const bool follows = (state.syncType == kVideoMaster && state.videoStream != nullptr) ||
                       state.syncType == kExternalClock;
  if (!follows)
    return size;
  const int frameBytes = 2 * state.audioChannels;
  const double diff = AudioClock(state) - MasterClock(state);
  // A difference too large to correct, or NaN, resets the running average instead of being used.
  if (!(std::fabs(diff) < kNoSyncThreshold)) {
    state.audioDiffAvgCount = 0;
    state.audioDiffCum = 0;
    return size;
  }
  // A geometric sum of differences. Multiplying by (1 - coef) below turns it into a weighted
  // average that favours recent buffers.
  state.audioDiffCum = diff + state.audioDiffAvgCoef * state.audioDiffCum;
  // The first 20 buffers only fill the average, and no correction happens until after them.
  if (state.audioDiffAvgCount < 20) {
    state.audioDiffAvgCount += 1;
    return size;
  }
  const double average = state.audioDiffCum * (1.0 - state.audioDiffAvgCoef);
  if (std::fabs(average) < state.audioDiffThreshold)
    return size;
  // Uses the latest difference rather than the average. Audio 0.01 s ahead at 44100 Hz stereo adds
  // 441*4 = 1764 bytes.
  int wanted = size + int(diff * state.audioRate) * frameBytes;
  // The change is limited to ±10% of the size, rounded down to whole sample frames, and to the
  // buffer's capacity.
  const int least = size * 90 / 100 / frameBytes * frameBytes;
  const int most =
      std::min(size * 110 / 100 / frameBytes * frameBytes, capacity / frameBytes * frameBytes);
  wanted = std::clamp(wanted, least, most);
  // Shortening needs no copying, because the returned size simply cuts off the tail.
  if (wanted > size && size >= frameBytes) {
    // Longer: the last sample frame is repeated.
    const std::uint8_t* last = samples + size - frameBytes;
    for (std::uint8_t* at = samples + size; at < samples + wanted; at += frameBytes)
      std::memcpy(at, last, std::size_t(frameBytes));
  }
  return wanted;
}

// Fills `length` bytes of the device buffer, decoding a new frame each time the previous one is
// used up. When nothing is decoded, a block of silence is played instead.
void AudioCallback(void* opaque, Uint8* stream, int length) {
  TPlaybackState& state = *static_cast<TPlaybackState*>(opaque);
  TPlayerShared& player = state.player;
  player.lastCallbackTime = lib::av_gettime();
  while (length > 0) {
    if (state.audioBufIndex >= state.audioBufSize) {
      const int size = AudioDecodeFrame(state);
      // After an abort, the rest of the device buffer is left as it is.
      if (state.audioq.Aborted())
        return;
      if (size < 0) {
        state.audioBuf = state.silence.data();
        state.audioBufSize = kSilenceBytes;
        state.audioBufIsSilence = true;
      } else {
        std::uint8_t* samples = state.audioBuffer.data();
        // In show mode 1, the samples before sync correction are copied under the ring's lock,
        // wrapping at kSampleRingSize.
        if (state.showMode == 1) {
          std::lock_guard lock(state.sampleRingLock);
          const auto* values = reinterpret_cast<const std::int16_t*>(samples);
          int index = state.sampleRingIndex;
          for (int i = 0; i < size / 2; ++i) {
            state.sampleRing[std::size_t(index)] = values[i];
            index = (index + 1) % kSampleRingSize;
          }
          state.sampleRingIndex = index;
        }
        state.audioBuf = samples;
        state.audioBufSize = SynchronizeAudio(state, samples, size, int(state.audioBuffer.size()));
        state.audioBufIsSilence = false;
      }
      state.audioBufIndex = 0;
    }
    // Copies no more than what remains of the current buffer and of the device's request.
    const int count = std::min(state.audioBufSize - state.audioBufIndex, length);
    if (player.mute)
      std::memset(stream, 0, std::size_t(count));
    else
      lib::SDL_MixAudio(stream, state.audioBuf + state.audioBufIndex, Uint32(count),
                        player.audioVolume);
    state.audioBufIndex += count;
    stream += count;
    length -= count;
    // Silence does not count as pending audio, so AudioClock subtracts only real samples still
    // waiting to play.
    state.audioBytesLeft = state.audioBufIsSilence ? 0 : state.audioBufSize - state.audioBufIndex;
  }
}

}  // namespace qiro::player
