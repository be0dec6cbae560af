// Opening a file and the read thread that fills the packet queues.
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "media/entry_points.h"
#include "media/loader.h"
#include "media/main_thread.h"
#include "media/media_io.h"
#include "media/media_text.h"
#include "media/unicode_protocol.h"
#include "player/player_core.h"

namespace qiro::player {
namespace {

// A match sets IsLiveCapture, so VideoRefresh keeps late pictures and ReportPosition never raises
// psEnd.
constexpr std::int64_t kMaxQueueBytes = 15 * 1024 * 1024;
constexpr std::int64_t kMinAudioQueueBytes = 20 * 16 * 1024;
constexpr int kMinFrames = 5;

void Sleep(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Lets a blocking read or open give up once the playback is being closed.
int DecodeInterrupt(void* opaque) {
  return static_cast<TPlaybackState*>(opaque)->abortRequest ? 1 : 0;
}

bool IsLiveFormat(const char* name) {
  static const char* const kLive[] = {"vfwcap", "vfwcapture", "video4linux2,v4l2", "x11grab"};
  for (const char* live : kLive) {
    if (std::strcmp(name, live) == 0)
      return true;
  }
  return false;
}

// Raw inputs learn their picture size and rate from these.
TDictionaryPtr RawInputHints(const TPlayerShared& player) {
  // video_size is set only when both sizes are positive, e.g. 640 and 480 give "640x480";
  // framerate is always 25.
  AVDictionary* hints = nullptr;
  const int width = player.frameWidth, height = player.frameHeight;
  if (width > 0 && height > 0)
    lib::av_dict_set(&hints, "video_size", Format("%dx%d", width, height).c_str(), 0);
  lib::av_dict_set(&hints, "framerate", "25", 0);
  return TDictionaryPtr(hints);
}

// The stream of the type with the most frames analysed.
int ChooseStream(AVFormatContext* format, AVMediaType type) {
  const int index = lib::av_find_best_stream(format, type, -1, -1, nullptr, 0);
  return index >= 0 ? index : -1;
}

// Opens the file, its streams and their decoders; false with player.lastError set.
bool OpenInput(TPlaybackState& state) {
  TPlayerShared& player = state.player;
  AVFormatContext* format = lib::avformat_alloc_context();
  if (format == nullptr) {
    player.lastError = "av_mallocz() failed.";
    return false;
  }
  // Set before the open, so a blocking open or read ends once abortRequest is raised.
  format->interrupt_callback.callback = DecodeInterrupt;
  format->interrupt_callback.opaque = &state;
  TDictionaryPtr hints = RawInputHints(player);
  // The open gets the dictionary by address and may replace it; whatever it leaves goes back under
  // hints and is freed with it.
  AVDictionary* unused = hints.release();
  const int opened = OpenInputFile(&format, WrapFileName(state.fileName), nullptr, &unused);
  hints.reset(unused);
  if (opened < 0) {
    player.lastError = ErrorToText(state.fileName, opened);
    return false;
  }
  // Stored only after a successful open; from here ReadThread's cleanup closes the input even when
  // a later step fails.
  state.format = format;

  int analysed = 0;
  {
    std::lock_guard lock(CodecLock());
    analysed = lib::avformat_find_stream_info(format, nullptr);
  }
  if (analysed < 0) {
    player.lastError = Format("%s: could not find codec parameters", state.fileName.c_str());
    return false;
  }
  // Probing may have read up to the end of the data; the flag is cleared so reading does not start
  // out at end of file.
  if (format->pb != nullptr)
    format->pb->eof_reached = 0;
  state.IsImageSequence = std::strcmp(format->iformat->name, "image2") == 0;
  state.IsLiveCapture = IsLiveFormat(format->iformat->name);
  // Missing times become 0 and -1; ReportPosition treats a duration of 0 or less as unknown, with
  // no clamping to it.
  state.StartTimeUs = format->start_time != AV_NOPTS_VALUE ? format->start_time : 0;
  state.DurationUs = format->duration != AV_NOPTS_VALUE ? format->duration : -1;

  // Every stream is discarded until StreamComponentOpen opens it, so the demuxer skips packets no
  // one reads.
  for (unsigned i = 0; i < format->nb_streams; ++i)
    format->streams[i]->discard = AVDISCARD_ALL;
  const int audio = player.disableAudio ? -1 : ChooseStream(format, AVMEDIA_TYPE_AUDIO);
  const bool noVideo = player.disableVideo || player.disableDisplay;
  const int video = noVideo ? -1 : ChooseStream(format, AVMEDIA_TYPE_VIDEO);
  const int subtitle = noVideo ? -1 : ChooseStream(format, AVMEDIA_TYPE_SUBTITLE);
  if (audio >= 0)
    StreamComponentOpen(state, audio);
  if (video >= 0)
    StreamComponentOpen(state, video);
  if (subtitle >= 0)
    StreamComponentOpen(state, subtitle);
  // Results of StreamComponentOpen go unchecked; the indexes it sets tell what opened, and a
  // subtitle stream alone is not enough.
  if (state.audioIndex < 0 && state.videoIndex < 0) {
    player.lastError =
        Format("%s: could not open codecs, no stream to play.", state.fileName.c_str());
    return false;
  }
  return true;
}

void SignalFrame(TPlaybackState& state) {
  if (state.videoStream != nullptr)
    state.player.frameEvent.Set();
}

// Times are in AV_TIME_BASE units (stream -1). With target 15000000 and relative 5000000, lower is
// 10000002 and upper unbounded; a backward seek bounds only upper, relative 0 bounds neither.
void PerformSeek(TPlaybackState& state) {
  AVFormatContext* format = state.format;
  const std::int64_t target = state.seekTarget;
  const std::int64_t relative = state.seekRelative;
  const std::int64_t lower = relative > 0 ? target - relative + 2 : INT64_MIN;
  const std::int64_t upper = relative < 0 ? target - relative - 2 : INT64_MAX;
  int result = lib::avformat_seek_file(format, -1, lower, target, upper, state.seekFlags);
  if (result < 0)
    result = lib::av_seek_frame(format, -1, target, state.seekFlags);
  if (result < 0)
    result = lib::av_seek_frame(format, -1, target, state.seekFlags ^ AVSEEK_FLAG_BACKWARD);
  // On failure the queues keep their packets, and frameEvent is set so no waiter stays blocked on
  // this seek.
  if (result < 0) {
    state.player.LogFmt(llError, "%s: error while seeking", state.fileName.c_str());
    SignalFrame(state);
  } else {
    // Each open queue is emptied and then gets FlushPacket, so its reader meets the marker before
    // any packet from the new position.
    const auto restart = [](TPacketQueue& queue) {
      queue.Flush();
      queue.Put(FlushPacket());
    };
    if (state.audioIndex >= 0)
      restart(state.audioq);
    if (state.subtitleIndex >= 0)
      restart(state.subtitleq);
    if (state.videoIndex >= 0) {
      state.FlushSeen = false;
      // Reset before the marker goes in, so a waiter blocks until the event is set again after the
      // seek.
      state.player.frameEvent.Reset();
      restart(state.videoq);
    }
  }
  // Runs after success and failure alike: end of file may be logged and psEnd raised again, and
  // seekDoneEvent is set last.
  state.EofReported = false;
  state.EndReached = false;
  state.EndStateRaised = false;
  state.seekRequest = false;
  state.SeekDone = true;
  state.player.seekDoneEvent.Set();
}

// Full when all queues together pass 15 MiB, or when each open stream has enough: audio over
// 327680 bytes, video and subtitles over 5 packets; a stream not opened always counts as enough.
bool QueuesFull(const TPlaybackState& state) {
  if (state.audioq.Bytes() + state.videoq.Bytes() + state.subtitleq.Bytes() > kMaxQueueBytes)
    return true;
  return (state.audioIndex < 0 || state.audioq.Bytes() > kMinAudioQueueBytes) &&
         (state.videoIndex < 0 || state.videoq.Count() > kMinFrames) &&
         (state.subtitleIndex < 0 || state.subtitleq.Count() > kMinFrames);
}

void ReadLoop(TPlaybackState& state) {
  AVFormatContext* format = state.format;
  TPacketPtr packet(lib::av_packet_alloc());
  bool eof = false;
  bool audioDrained = false;
  while (!state.abortRequest) {
    if (state.paused != state.lastPaused) {
      state.lastPaused = state.paused;
      if (state.lastPaused)
        state.readPauseReturn = lib::av_read_pause(format);
      else
        lib::av_read_play(format);
    }
    if (state.seekRequest) {
      PerformSeek(state);
      eof = false;
      audioDrained = false;
    }
    if (QueuesFull(state)) {
      Sleep(10);
      continue;
    }
    if (eof) {
      // Empty packets make the decoders give out the pictures and sound they still hold; one
      // waits at a time, so that a paused decoder does not pile them up.
      if (state.videoIndex >= 0 && state.videoq.Count() == 0) {
        AVPacket empty{};
        state.videoq.Put(empty);
        SignalFrame(state);
      }
      // Audio gets a single empty packet per end of file; audioDrained is reset only by a seek.
      if (state.audioIndex >= 0 && !audioDrained && state.audioq.Count() == 0) {
        AVPacket empty{};
        state.audioq.Put(empty);
        audioDrained = true;
      }
      Sleep(10);
      // EndReached is set once all three queues are empty after the pause, and stays set until a
      // seek clears it.
      if (state.audioq.Count() == 0 && state.videoq.Count() == 0 && state.subtitleq.Count() == 0)
        state.EndReached = true;
      continue;
    }
    state.Reading = true;
    const int result = lib::av_read_frame(format, packet.get());
    state.Reading = false;
    if (result == AVERROR(EAGAIN)) {
      Sleep(10);
      continue;
    }
    if (result < 0) {
      SignalFrame(state);
      if (!state.EofReported && !state.IsImageSequence) {
        state.EofReported = true;
        if (result == AVERROR_EOF)
          state.player.LogFmt(llInfo, "reach end of file: %s", state.fileName.c_str());
        else
          state.player.LogFmt(llError, "error #%d while reading file: %s", result,
                              state.fileName.c_str());
      }
      // A byte stream that failed gives nothing more: what was read plays out to the end.
      if (result == AVERROR_EOF || (format->pb != nullptr && format->pb->error != 0))
        eof = true;
      else
        Sleep(100);
      continue;
    }
    // Packets of streams not opened are dropped; the packet is unreferenced either way, so
    // av_read_frame can refill it.
    if (packet->stream_index == state.audioIndex)
      state.audioq.Put(*packet);
    else if (packet->stream_index == state.videoIndex)
      state.videoq.Put(*packet);
    else if (packet->stream_index == state.subtitleIndex)
      state.subtitleq.Put(*packet);
    lib::av_packet_unref(packet.get());
  }
}

}  // namespace

// Status leaves opening for running or failing, releasing the wait in StreamOpen; on failure that
// wait's Join covers the cleanup below, then Status becomes failed.
void ReadThread(TPlaybackState& state) {
  const bool opened = OpenInput(state);
  if (opened) {
    state.Status = kStatusRunning;
    ReadLoop(state);
  } else {
    state.Status = kStatusFailing;
  }
  if (state.audioIndex >= 0)
    StreamComponentClose(state, state.audioIndex);
  if (state.videoIndex >= 0)
    StreamComponentClose(state, state.videoIndex);
  if (state.subtitleIndex >= 0)
    StreamComponentClose(state, state.subtitleIndex);
  {
    std::lock_guard lock(state.player.probeLock);
    if (state.player.probe.FormatContext() == state.format)
      state.player.probe.Close();
  }
  CloseInputFile(&state.format);
  if (!opened) {
    PushEvent(SDL_QUIT);
    state.Status = kStatusFailed;
  }
}

// The playback is published only once its read thread reports running; on any failure owned
// destroys it on return, and its thread members join first.
bool StreamOpen(TPlayerShared& player, const std::string& fileName, bool paused) {
  auto owned = std::make_unique<TPlaybackState>(player);
  TPlaybackState& state = *owned;
  if (paused) {
    state.paused = true;
    state.pausedAt = NowSeconds();
    state.StepCount = 1;
  }
  state.fileName = fileName;
  state.syncType = kAudioMaster;
  if (!state.readThread.Start<TPlaybackState, ReadThread>(state)) {
    player.lastError = "SDL_CreateThread() failed.";
    return false;
  }
  const auto opening = [&] { return state.Status != kStatusOpening; };
  while (!opening()) {
    if (IsMainThread())
      ServeMainThreadUntil(opening, std::chrono::milliseconds(10));
    else
      Sleep(10);
  }
  if (state.Status != kStatusRunning) {
    state.readThread.Join();  // it has cleaned up
    return false;
  }
  // Without a video stream showMode is set to 1, unless display is disabled.
  if (state.videoStream == nullptr && !player.disableDisplay)
    state.showMode = 1;
  {
    std::lock_guard lock(player.playerLock);
    player.owned = std::move(owned);
    player.state = &state;
  }
  if (!state.refreshThread.Start<TPlaybackState, RefreshThread>(state))
    player.Log(llError, "SDL_CreateThread() failed.");
  return true;
}

}  // namespace qiro::player
