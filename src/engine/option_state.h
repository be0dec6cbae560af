#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/legacy_options.h"
#include "media/library_headers.h"

namespace qiro {

inline constexpr int kMaxFiles = 20;    // inputs, and outputs, of one task
inline constexpr int kMaxStreams = 20;  // streams of one input file
inline constexpr int kMaxStreamMaps = 400;
inline constexpr int kMaxMetaDataMaps = 20;

struct TStreamMap {
  int file = 0;
  int stream = 0;
  int syncFile = 0;
  int syncStream = 0;
};

struct TMetaDataMap {
  int outFile = 0;
  int inFile = 0;
};

// One bitstream filter of a chain: the library's filter name and the text after its "=".
struct TBitstreamFilterSpec {
  std::string name;
  std::string arguments;
};

using TQuantMatrix = std::array<std::uint16_t, 64>;

// The pending choices for the next stream of one media type.
struct TStreamChoice {
  std::string codecName;  // empty: none
  bool streamCopy = false;
  bool disable = false;
  std::uint32_t tag = 0;  // four characters, the first in the lowest byte; 0: none
  std::string language;
  std::vector<TBitstreamFilterSpec> bitstreamFilters;
};

// The pending option state of one task. Options write into it; opening an input and creating
// an output or a stream take their settings from it.
struct TOptionState {
  // Back to the defaults of a new task (the initial values below).
  void Reset() { *this = TOptionState(); }

  std::string formatName;
  bool pgmyuv = false;  // input pictures are 16-bit PGM YUV
  int frameWidth = 0;
  int frameHeight = 0;
  float frameAspectRatio = 0;  // 0: unset
  int framePixelFormat = AV_PIX_FMT_NONE;
  int audioSampleFormat = AV_SAMPLE_FMT_NONE;
  int cropTop = 0;
  int cropBottom = 0;
  int cropLeft = 0;
  int cropRight = 0;
  // By AVMediaType: video, audio, data, subtitle.
  std::array<int, 4> maxFrames{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
  AVRational frameRate{0, 0};
  float videoQScale = 0;  // 0: none
  std::optional<TQuantMatrix> intraMatrix;
  std::optional<TQuantMatrix> interMatrix;
  std::optional<std::string> rcOverride;
  int videoDiscard = 0;
  bool sameQuality = false;
  bool deinterlace = false;
  int topFieldFirst = -1;  // -1: automatic
  int intraDcPrecision = 8;
  bool loopInput = false;
  int loopOutput = -1;  // -1: no loop
  bool qpHistogram = false;
  std::string videoFilters;
  bool intraOnly = false;
  int meThreshold = 0;

  int audioSampleRate = 44100;
  int audioChannels = 2;
  std::uint64_t audioChannelLayout = 0;
  float audioQScale = -99999;  // -99999: none
  int audioVolume = 256;       // 256: unchanged

  TStreamChoice video;
  TStreamChoice audio;
  TStreamChoice subtitle;

  float muxPreload = 0.5f;
  float muxMaxDelay = 0.7f;
  std::int64_t recordingTime = std::numeric_limits<std::int64_t>::max();
  std::int64_t startTime = 0;
  std::int64_t inputTsOffset = 0;
  std::int64_t recordingTimestamp = 0;  // seconds
  std::vector<std::pair<std::string, std::string>> metadata;
  bool packetDump = false;
  bool hexDump = false;
  bool psnr = false;
  int pass = 0;
  std::string passLogFileName;
  int videoSyncMethod = -1;  // -1: automatic
  int audioSyncMethod = 0;
  float audioDriftThreshold = 0.1f;
  bool copyTimestamps = false;
  bool shortest = false;
  int videoGlobalHeader = 0;
  std::optional<std::string> vstatsFileName;
  int programId = 0;  // 0: none
  int copyInitialNonKeyFrames = 0;
  bool rateEmulation = false;
  int videoChannel = 0;
  std::optional<std::string> tvStandard;
  bool exitOnError = false;
  int verbose = 1;
  int decoderThreadCount = 1;
  std::int64_t limitFileSize = 0;  // 0: none
  bool forceFrameRate = false;
  bool inputSync = false;
  float dtsDeltaThreshold = 10;
  std::int64_t totalDuration = -1;  // -1: unknown

  std::vector<TStreamMap> streamMaps;
  std::vector<TMetaDataMap> metaDataMaps;
  std::array<int, kMaxStreams> streamIds{};
  // By input file (the one opened next takes its row) and stream; 0: no scaling.
  std::array<std::array<double, kMaxStreams>, kMaxFiles> tsScale{};

  // What the older option vocabulary set beyond the generic option contexts.
  TLegacyOptions legacy;

  // The choices of video, audio, or else subtitle streams.
  TStreamChoice& Choice(AVMediaType type) {
    return type == AVMEDIA_TYPE_VIDEO ? video : type == AVMEDIA_TYPE_AUDIO ? audio : subtitle;
  }
};

}  // namespace qiro
