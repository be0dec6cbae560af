// Opening and closing the decoder, queue and thread (or audio device) of one stream.
#include <cmath>
#include <mutex>

#include "media/entry_points.h"
#include "media/loader.h"
#include "player/player_core.h"

namespace qiro::player {
namespace {

// Decoder settings the player always uses.
void ApplyDecoderSettings(AVCodecContext* codec, const AVStream* stream) {
  // Decoding is single-threaded, and packet times are read in the stream's time base.
  codec->workaround_bugs = FF_BUG_AUTODETECT;
  codec->error_concealment = FF_EC_GUESS_MVS | FF_EC_DEBLOCK;
  codec->thread_count = 1;
  codec->pkt_timebase = stream->time_base;
}

// Asks for native-endian signed 16-bit samples; with no obtained spec SDL converts to the device.
// The buffer size is samples × 2 bytes × channels, so N stereo samples give 4N bytes.
bool OpenAudioDevice(TPlaybackState& state) {
  SDL_AudioSpec wanted{};
  wanted.freq = state.audioRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = Uint8(state.audioChannels);
  wanted.silence = 0;
  wanted.samples = kAudioDeviceSamples;
  wanted.callback = AudioCallback;
  wanted.userdata = &state;
  if (lib::SDL_OpenAudio(&wanted, nullptr) < 0) {
    state.player.Log(llError, std::string("SDL_OpenAudio() failed: ") + lib::SDL_GetError());
    return false;
  }
  state.audioDeviceBufferSize = kAudioDeviceSamples * 2 * state.audioChannels;
  return true;
}

}  // namespace

int StreamComponentOpen(TPlaybackState& state, int index) {
  AVFormatContext* format = state.format;
  // An index outside the file returns -1 before anything is touched.
  if (index < 0 || unsigned(index) >= format->nb_streams)
    return -1;
  AVStream* stream = format->streams[index];
  const AVCodecParameters* parameters = stream->codecpar;
  const AVCodec* decoder = lib::avcodec_find_decoder(parameters->codec_id);
  // The context is freed by its owner on every early return until it is moved into state.
  TCodecContextPtr codec(lib::avcodec_alloc_context3(decoder));
  int opened = -1;
  if (decoder != nullptr && codec &&
      lib::avcodec_parameters_to_context(codec.get(), parameters) >= 0) {
    ApplyDecoderSettings(codec.get(), stream);
    // The same lock is taken around avformat_find_stream_info.
    std::lock_guard lock(CodecLock());
    opened = lib::avcodec_open2(codec.get(), decoder, nullptr);
  }
  if (opened < 0) {
    state.player.Log(llError, "avcodec_open() failed.");
    return -1;
  }

  switch (parameters->codec_type) {
    case AVMEDIA_TYPE_AUDIO: {
      const int channels = codec->ch_layout.nb_channels;
      // Anything but mono or stereo asks for two channels, e.g. 6 channels give 2.
      state.audioChannels = channels == 1 || channels == 2 ? channels : 2;
      state.audioRate = codec->sample_rate;
      if (state.audioRate <= 0)
        return -1;
      // Everything the device's callback reads is in place before the device (and its
      // thread) starts.
      state.audioStream = stream;
      state.audioCodec = std::move(codec);
      state.AudioDurationUs =
          stream->duration != AV_NOPTS_VALUE
              ? lib::av_rescale_q(stream->duration, stream->time_base, AVRational{1, AV_TIME_BASE})
              : -1;
      state.audioBufSize = 0;
      state.audioBufIndex = 0;
      // 0.01^(1/20) ≈ 0.794, so a measured difference weighs 1% after 20 more measures.
      state.audioDiffAvgCoef = std::exp(std::log(0.01) / 20);
      state.audioDiffAvgCount = 0;
      // Two device buffers in seconds: with N samples at 44100 Hz, 2N/44100 s.
      state.audioDiffThreshold = 2.0 * kAudioDeviceSamples / state.audioRate;
      state.audioFrame.reset(lib::av_frame_alloc());
      state.audioBuffer.resize(kAudioBufferBytes);
      state.silence.assign(kSilenceBytes, 0);
      state.audioq.Start();
      // The queue starts with FlushPacket ahead of any real packet.
      state.audioq.Put(FlushPacket());
      // A failed device undoes the fields set above; audioIndex and discard were not changed yet,
      // so the stream stays skipped.
      if (!OpenAudioDevice(state)) {
        state.audioq.Flush();
        state.audioStream = nullptr;
        state.audioCodec.reset();
        state.AudioDurationUs = -1;
        return -1;
      }
      stream->discard = AVDISCARD_DEFAULT;
      state.audioIndex = index;
      // The callback starts only after audioIndex is set.
      lib::SDL_PauseAudio(0);
      break;
    }
    case AVMEDIA_TYPE_VIDEO:
      stream->discard = AVDISCARD_DEFAULT;
      state.videoIndex = index;
      state.videoStream = stream;
      state.videoCodec = std::move(codec);
      state.videoq.Start();
      state.videoq.Put(FlushPacket());
      // A thread that fails to start is only logged; the stream still counts as open and 0 is
      // returned.
      if (!state.videoThread.Start<TPlaybackState, VideoThread>(state))
        state.player.Log(llError, "SDL_CreateThread() failed.");
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      stream->discard = AVDISCARD_DEFAULT;
      state.subtitleIndex = index;
      state.subtitleStream = stream;
      state.subtitleCodec = std::move(codec);
      state.subtitleq.Start();
      state.subtitleq.Put(FlushPacket());
      if (!state.subtitleThread.Start<TPlaybackState, SubtitleThread>(state))
        state.player.Log(llError, "SDL_CreateThread() failed.");
      break;
    // Other media types return -1 with the stream still discarded; the codec is freed.
    default:
      return -1;
  }
  return 0;
}

void StreamComponentClose(TPlaybackState& state, int index) {
  AVFormatContext* format = state.format;
  if (index < 0 || unsigned(index) >= format->nb_streams)
    return;
  AVStream* stream = format->streams[index];
  switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
      // The queue is stopped before the device closes, and for video and subtitles before the
      // join, so each queue is emptied only once nothing reads it.
      state.audioq.Abort();
      lib::SDL_CloseAudio();
      state.audioq.Flush();
      if (state.audioPacketSent)
        state.audioPacketSent = false;
      if (state.audioConvert != nullptr)
        lib::swr_free(&state.audioConvert);
      lib::av_channel_layout_uninit(&state.convertLayout);
      state.audioCodec.reset();
      state.audioStream = nullptr;
      state.AudioDurationUs = -1;
      state.audioIndex = -1;
      break;
    case AVMEDIA_TYPE_VIDEO:
      state.videoq.Abort();
      {
        // Wakes a video thread waiting on pictqCond before the join.
        TSdlLock lock(state.pictqMutex);
        state.pictqCond.Signal();
      }
      state.videoThread.Join();
      state.videoq.Flush();
      state.videoCodec.reset();
      state.videoStream = nullptr;
      state.videoIndex = -1;
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      state.subtitleq.Abort();
      {
        TSdlLock lock(state.subpqMutex);
        // subtitleClean makes the next ExpireSubtitles free every subpicture.
        state.subtitleClean = true;
        state.subpqCond.Signal();
      }
      state.subtitleThread.Join();
      state.subtitleq.Flush();
      state.subtitleCodec.reset();
      state.subtitleStream = nullptr;
      state.subtitleIndex = -1;
      break;
    default:
      break;
  }
  // From here the demuxer skips the stream again.
  stream->discard = AVDISCARD_ALL;
}

}  // namespace qiro::player
