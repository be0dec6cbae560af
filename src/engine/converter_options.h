#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "media/library_headers.h"

namespace qiro {

inline constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();

// What the application tells of one input of a task. Numbers of -1 (times: kNoTime) are not set.
struct TInputOptions {
  std::string FileName;
  std::string FileFormat;
  std::int64_t StartTime = kNoTime;  // µs
  int ProgramID = -1;
  std::string ExtOptions;  // option lines, codec options allowed
};
void ResetInputOptions(TInputOptions& options);

// The metadata and time stamp of an output.
struct TStreamInfo {
  double Date = -1;  // days since 30 Dec 1899, local time; 0: now; negative: none
  int Year = -1;
  int Track = -1;
  std::string Title, Author, Copyright, Comment, Album, Genre;
};

// What the application tells of one output of a task. Numbers of -1 (times: kNoTime) are not set.
struct TOutputOptions {
  std::string FileName;
  std::string FileFormat;
  int PacketSize = -1;
  int MuxRate = -1;
  float MuxDelay = -1;
  float MuxPreload = -1;
  std::string AudioCodec;
  std::string AudioPreset;
  bool DisableAudio = false;
  int AudioVolume = -1;
  int AudioChannels = -1;
  int AudioSampleRate = -1;
  int AudioBitrate = -1;
  int AudioBitrateTolerance = -1;
  std::string AudioLanguage;
  int AudioSync = 0;
  std::string AudioTag;
  std::string VideoCodec;
  std::string VideoPreset;
  bool DisableVideo = false;
  std::string FrameRate;
  std::string FrameSize;
  std::string AspectRatio;
  int CropTop = -1, CropBottom = -1, CropLeft = -1, CropRight = -1;
  int GOPSize = -1;
  int VideoBitrate = -1;
  int VideoMaxRate = -1;
  int VideoMinRate = -1;
  int VideoBitrateTolerance = -1;
  int VideoBufSize = -1;
  int VideoSync = -1;
  std::string VideoTag;
  std::string VideoFilters;
  std::string VideoLanguage;
  std::string SubtitleCodec;
  std::string SubtitlePreset;
  bool DisableSubtitle = false;
  std::string SubtitleLanguage;
  bool InputSync = false;
  bool CopyTS = false;
  std::int64_t StartTime = kNoTime;      // µs
  std::int64_t RecordingTime = kNoTime;  // µs
  TStreamInfo Info;
  int Target = 0;             // 1 vcd, 2 svcd, 3 dvd
  int TargetNorm = 0;         // 0 auto, 1 pal, 2 ntsc
  int TargetDefaultNorm = 1;  // 1 pal, else ntsc
  bool CustomHook = false;
  bool Join = false;
  std::string ExtOptions;  // option lines and the "newvideo", "newaudio", "newsubtitle" requests
};
void ResetOutputOptions(TOutputOptions& options);

// The time stamp an output gets for a date: seconds since 1 Jan 1970 UTC, the date being local
// standard time.
std::int64_t DateToUnixTime(double date);

}  // namespace qiro
