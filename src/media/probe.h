#pragma once

#include <cstdint>
#include <string>

#include "media/base_component.h"
#include "media/library_headers.h"

namespace qiro {

// Numbers are -1 where no value is available.
struct TFileStreamInfo {
  std::int64_t StartTime = -1;  // µs
  std::int64_t Duration = -1;   // µs
  std::int32_t BitRate = -1;    // bits/s
  std::int64_t Timestamp = -1;  // seconds since 1 Jan 1970 (0: none)
  std::int32_t Year = -1;
  std::int32_t Track = -1;
  std::string Title, Author, Copyright, Comment, Album, Genre;
};

struct TMediaStreamInfo {
  std::string Language;
  std::string CodecName;
  std::int64_t StartTimeTB = -1;  // in the stream's time base
  std::int64_t StartTime = -1;    // µs
  std::int64_t DurationTB = -1;
  std::int64_t Duration = -1;
  std::int32_t BitRate = -1;
};

struct TAudioStreamInfo : TMediaStreamInfo {
  std::int32_t Channels = -1;
  std::int32_t SampleRate = -1;
  std::int32_t SampleFormat = -1;
};

struct TVideoStreamInfo : TMediaStreamInfo {
  std::int32_t Height = -1;
  std::int32_t Width = -1;
  float DisplayAspectRatio = -1.0f;  // 0 when the sample aspect ratio is 0
  std::int32_t PixelFormat = -1;
  std::int32_t FrameRateNum = -1;  // the stream's real base frame rate
  std::int32_t FrameRateDen = -1;
};

// Tells what a media file holds. Opens a file itself, or describes a container another
// component opened (AttachContext). Belongs to one thread at a time.
class TCustomAVProbe : public TFFBaseComponent {
 public:
  ~TCustomAVProbe() override { Close(); }

  // False with LastError() set when the file cannot be opened; raises only when the media
  // libraries are not loaded.
  bool Open(const std::string& fileName, const std::string& formatName = "");
  // Describes `context` without owning it; the owner re-attaches or closes the probe before it
  // closes the context.
  void AttachContext(AVFormatContext* context);
  void Close();
  void Refresh();

  // False when the record could not be filled (the reason is in LastError()).
  bool GetFileStreamInfo(TFileStreamInfo& info);
  bool GetAudioStreamInfo(int index, TAudioStreamInfo& info);  // negative: the first audio
  bool GetVideoStreamInfo(int index, TVideoStreamInfo& info);  // negative: the first video
  // Lines joined by CR LF, with a final CR LF; empty with no file.
  std::string GetInfoText();
  std::string GetFileName() const;
  std::string GetFormatName() const;
  bool IsAudioStream(int index);
  bool IsVideoStream(int index);

  // Raises std::runtime_error naming the first library of the probe's set that is not loaded.
  void CheckLibraries() const;
  // Logs `text` at the library `level` with this probe as sender and keeps it in LastError().
  void ReportError(int level, const std::string& text);

  const std::string& LastError() const { return lastError_; }
  const std::string& ForcedFormat() const { return forcedFormat_; }
  AVFormatContext* FormatContext() const { return context_; }
  bool OwnsContext() const { return ownsContext_; }

  // The summary, -1 while no file is open.
  std::int64_t FileSize = -1;
  int StreamCount = -1;
  int ProgramCount = -1;
  int AudioStreamCount = -1;
  int VideoStreamCount = -1;
  int SubtitleStreamCount = -1;
  int FirstAudioStream = -1;
  int FirstVideoStream = -1;
  int FirstSubtitleStream = -1;

 private:
  AVStream* StreamOfKind(int index, AVMediaType type);
  bool IsStreamOfType(int index, AVMediaType type);
  void FillStreamInfo(AVStream* stream, TMediaStreamInfo& info);
  std::string StreamLine(int index);

  AVFormatContext* context_ = nullptr;
  bool ownsContext_ = false;
  std::string lastError_;
  std::string forcedFormat_;
};

// The probe the components create.
class TAVProbe final : public TCustomAVProbe {};

}  // namespace qiro
