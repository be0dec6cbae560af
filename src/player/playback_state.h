#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "media/av_ptr.h"
#include "player/packet_queue.h"
#include "player/player_shared.h"
#include "player/sdl_sync.h"

namespace qiro::player {

// Two pictures wait to be shown; one more slot keeps the picture on the screen, so that a
// redraw or a snapshot shows what the window shows.
inline constexpr int kPictureQueueSize = 2;
inline constexpr int kPictureSlots = kPictureQueueSize + 1;
inline constexpr int kSubpictureSlots = 4;
inline constexpr int kSampleRingSize = 131072;
inline constexpr int kAudioBufferBytes = 288000;
inline constexpr int kAudioDeviceSamples = 1024;
inline constexpr int kSilenceBytes = 1024;
inline constexpr double kNoSyncThreshold = 10.0;  // seconds: clocks this far apart are not synced
inline constexpr int kScalerFlags = SWS_BICUBIC;

enum TSyncType { kAudioMaster, kVideoMaster, kExternalClock };
enum TReadStatus {
  kStatusOpening = 0,
  kStatusRunning = 1,
  kStatusFailing = -1,
  kStatusFailed = -2
};

// User events of the event loop.
inline constexpr int kAllocEvent = SDL_USEREVENT;
inline constexpr int kRefreshEvent = SDL_USEREVENT + 1;
inline constexpr int kQuitEvent = SDL_USEREVENT + 2;
inline constexpr int kAspectEvent = SDL_USEREVENT + 3;

struct TVideoPicture {
  double pts = 0;
  double target = 0;
  std::int64_t pos = -1;
  SDL_Overlay* overlay = nullptr;
  int width = 0;
  int height = 0;
  bool allocated = false;
  bool showWhilePaused = false;  // queued to be seen while paused (after a seek, or a step)
  bool firstAfterSeek = false;   // its position may be behind the last one reported
  AVRational sampleAspect{0, 1};
};

struct TSubPicture {
  double pts = 0;
  AVSubtitle sub{};
};

// One open file being played. Made by StreamOpen, freed by DoExit or a failed open.
struct TPlaybackState {
  explicit TPlaybackState(TPlayerShared& player) : player(player) {}
  TPlaybackState(const TPlaybackState&) = delete;
  TPlaybackState& operator=(const TPlaybackState&) = delete;

  TPlayerShared& player;

  TSdlThread readThread, videoThread, subtitleThread, refreshThread;

  std::atomic<bool> abortRequest{false};
  std::atomic<bool> paused{false};
  bool lastPaused = false;  // read thread
  std::atomic<bool> seekRequest{false};
  int seekFlags = 0;
  std::int64_t seekTarget = 0;
  std::int64_t seekRelative = 0;
  std::atomic<int> readPauseReturn{0};

  AVFormatContext* format = nullptr;  // read thread
  std::string fileName;

  int syncType = kAudioMaster;
  double externalClock = 0;
  std::int64_t externalClockTime = 0;

  // Audio: the device callback decodes on demand.
  int audioIndex = -1;
  std::atomic<AVStream*> audioStream{nullptr};
  TCodecContextPtr audioCodec;
  TPacketQueue audioq;
  int audioDeviceBufferSize = 0;
  int audioRate = 0;
  int audioChannels = 0;
  std::vector<std::uint8_t> audioBuffer;  // samples converted to 16 bits, interleaved
  std::vector<std::uint8_t> silence;
  const std::uint8_t* audioBuf = nullptr;
  int audioBufSize = 0;
  int audioBufIndex = 0;
  bool audioBufIsSilence = false;
  bool audioPacketSent = false;
  SwrContext* audioConvert = nullptr;
  int convertFormat = -1;  // the source the converter was made for
  int convertRate = 0;
  AVChannelLayout convertLayout{};
  TFramePtr audioFrame;
  std::atomic<double> audioClock{0};
  std::atomic<int> audioBytesLeft{0};      // of real sound still in the current buffer
  std::atomic<bool> audioFinished{false};  // the decoder gave out all it had
  double audioDiffCum = 0;
  double audioDiffAvgCoef = 0;
  double audioDiffThreshold = 0;
  int audioDiffAvgCount = 0;

  // Waveform of files without video.
  std::atomic<int> showMode{0};
  std::mutex sampleRingLock;
  std::vector<std::int16_t> sampleRing = std::vector<std::int16_t>(kSampleRingSize);
  int sampleRingIndex = 0;
  int lastTriggerIndex = 0;

  // Subtitles.
  int subtitleIndex = -1;
  std::atomic<AVStream*> subtitleStream{nullptr};
  TCodecContextPtr subtitleCodec;
  TPacketQueue subtitleq;
  bool subtitleClean = false;  // under subpqMutex: free every queued subpicture
  TSubPicture subpq[kSubpictureSlots];
  int subpqSize = 0, subpqRindex = 0, subpqWindex = 0;
  TSdlMutex subpqMutex;
  TSdlCond subpqCond;

  // Video.
  int videoIndex = -1;
  std::atomic<AVStream*> videoStream{nullptr};
  TCodecContextPtr videoCodec;
  TPacketQueue videoq;
  double frameTimer = 0;  // under pictqMutex
  double frameLastPts = 0;
  double frameLastDelay = 0;
  std::atomic<double> videoClock{0};  // the pts the next decoded picture should have
  std::atomic<double> videoCurrentPts{0};
  std::atomic<double> videoCurrentPtsDrift{0};  // 0 until a picture has been shown
  double pausedAt = 0;                          // seconds; under playerLock
  std::atomic<std::int64_t> videoCurrentPos{-1};
  TVideoPicture pictq[kPictureSlots];
  std::mutex slotLock[kPictureSlots];  // held while a slot's overlay is written or read
  std::atomic<int> shownSlot{-1};      // the slot last put on the screen
  int pictqSize = 0, pictqRindex = 0, pictqWindex = 0;
  TSdlMutex pictqMutex;
  TSdlCond pictqCond;
  std::atomic<int> outWidth{0}, outHeight{0};  // of the filter chain's pictures
  int rotation = 0;                            // degrees clockwise the pictures are turned
  std::atomic<bool> showPausedPicture{false};  // a picture shown while paused may be reported
  // Counts the jumps of the position a seek makes; only a jump may report an earlier position.
  std::atomic<int> positionEpoch{0};
  std::atomic<int> reportedEpoch{0};
  bool audioAfterFlush = false;

  // The video surface.
  SDL_Surface* screen = nullptr;  // owned by SDL
  int width = 0, height = 0, xleft = 0, ytop = 0;

  float skipRatio = 1;  // under pictqMutex
  float skipCounter = 0;
  std::atomic<bool> refreshPending{false};

  int faultyPts = 0, faultyDts = 0;
  std::int64_t lastPtsForFaults = INT64_MIN, lastDtsForFaults = INT64_MIN;

  std::int64_t StartTimeUs = 0;
  std::int64_t DurationUs = -1;
  std::int64_t AudioDurationUs = -1;
  bool IsImageSequence = false;
  bool IsLiveCapture = false;
  std::atomic<bool> EofReported{false};
  std::atomic<bool> EndReached{false};
  std::atomic<bool> EndStateRaised{false};
  std::atomic<bool> Reading{false};
  std::atomic<int> Status{kStatusOpening};
  std::atomic<bool> ShowAfterSeek{false};
  std::atomic<int> StepCount{0};
  std::atomic<bool> SeekDone{false};
  std::atomic<bool> FlushSeen{false};
};

double NowSeconds();
// Pushes one of the user events (or SDL's quit) to the event loop.
void PushEvent(int type, void* data = nullptr);

}  // namespace qiro::player
