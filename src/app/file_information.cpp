/*
 * Fills the texts of the file information window by probing one file through the converter.
 * ReadFileInformation clears the converter's tasks, adds the file as its only task with reset
 * input options, and opens the converter's own probe on the path. Duration, container format and
 * the audio description come from that probe; the first video and audio stream come from the probe
 * of the task's first input, so the task must be added before GetProbe is called. The small
 * helpers turn the numbers into the window's texts.
 */
#include "app/file_information.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/utf8_text.h"

namespace qiro {
namespace {

constexpr std::size_t kShortNameLimit = 46;
constexpr std::size_t kShortNameKept = 40;

// Negative values show as "N/A"; zero prints as "0".
std::string NumberText(std::int64_t value) {
  return value < 0 ? std::string("N/A") : std::to_string(value);
}

}  // namespace

std::string ShortInfoFileName(const std::string& path) {
  // Utf8Length counts characters, not bytes. A 60-character "name.mp4" path becomes 40 characters,
  // "..", ".mp4" and two blanks: 48 in all.
  if (Utf8Length(path) < kShortNameLimit)
    return path;
  return Utf8Left(path, kShortNameKept) + ".." + std::filesystem::path(path).extension().string() +
         "  ";
}

std::string DurationSecondsText(std::int64_t microseconds) {
  if (microseconds < 0)
    return "N/A";
  char text[48];
  // Truncates rather than rounds, and "%.3lld" pads the milliseconds: 999 999 µs gives "0.999
  // Second", 12 005 000 µs gives "12.005 Second".
  std::snprintf(text, sizeof text, "%lld.%.3lld Second",
                static_cast<long long>(microseconds / 1000000),
                static_cast<long long>(microseconds / 1000 % 1000));
  return text;
}

std::string AudioFormatOf(const std::string& infoText) {
  constexpr std::string_view kAudio = "Audio:";
  const std::size_t at = infoText.find(kAudio);
  if (at == std::string::npos)
    return {};
  // Skips the character after "Audio:"; the min keeps `start` inside the text when "Audio:" ends
  // it, and the result is then empty.
  const std::size_t start = std::min(infoText.size(), at + kAudio.size() + 1);
  std::size_t end = infoText.find_first_of(",\r\n", start);
  // Today's descriptions follow the codec's name with its profile and the container's tag in
  // brackets ("mp3 (mp4a / 0x6134706D)"); the format is the name alone.
  end = std::min(end, infoText.find(" (", start));
  // With no comma, line end or bracket, `end` stays npos and the rest of the text is taken.
  return infoText.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::int64_t TotalFrames(std::int64_t containerCount, std::int64_t durationMicroseconds,
                         int rateNum, int rateDen) {
  // A count the container stores wins, even over a different computed one; 0 counts as none.
  if (containerCount > 0)
    return containerCount;
  if (durationMicroseconds < 0 || rateNum <= 0 || rateDen <= 0)
    return -1;
  // The default rounding mode rounds halves to even.
  return std::int64_t(std::nearbyint(double(durationMicroseconds) / 1e6 * rateNum / rateDen));
}

std::string FrameRateText(int rateNum, int rateDen) {
  if (rateNum <= 0 || rateDen <= 0)
    return "N/A";
  // Whole rates print without decimals: 50/2 gives "25".
  if (rateNum % rateDen == 0)
    return std::to_string(rateNum / rateDen);
  char text[48];
  // 30000/1001 prints "29.970" and becomes "29.97"; 1000001/1000000 prints "1.000" and, once the
  // zeros and then the dot are stripped, becomes "1".
  std::snprintf(text, sizeof text, "%.3f", double(rateNum) / rateDen);
  std::string rate = text;
  while (rate.back() == '0')
    rate.pop_back();
  if (rate.back() == '.')
    rate.pop_back();
  return rate;
}

TFileInformation ReadFileInformation(TFFmpegConverter& converter, const std::string& path) {
  TFileInformation info;
  // The new task is then the converter's only one, so its index is the one GetProbe is later asked
  // for.
  converter.ClearTasks();
  TInputOptions options;
  ResetInputOptions(options);
  options.FileName = path;
  const int task = converter.AddTask(path, &options);
  TAVProbe& probe = converter.Probe();
  // The error comes from whichever step failed; a task that was added stays in the converter.
  if (task < 0 || !probe.Open(path)) {
    info.error = task < 0 ? converter.LastError() : probe.LastError();
    return info;
  }
  info.fileName = ShortInfoFileName(path);
  info.longName = info.fileName != path;
  TFileStreamInfo file;
  probe.GetFileStreamInfo(file);
  info.duration = DurationSecondsText(file.Duration);
  info.format = probe.GetFormatName();

  // The stream values come from the probe of the task's first input, not from `probe` opened
  // above.
  TAVProbe& streams = converter.GetProbe(task, 0);
  TVideoStreamInfo video;
  if (streams.FirstVideoStream >= 0 && streams.IsVideoStream(streams.FirstVideoStream) &&
      streams.GetVideoStreamInfo(streams.FirstVideoStream, video)) {
    info.resolution = std::to_string(video.Width) + "x" + std::to_string(video.Height);
    info.videoBitRate = NumberText(video.BitRate);
    info.frameRate = FrameRateText(video.FrameRateNum, video.FrameRateDen);
    // nb_frames is 0 when the container stores no count, which TotalFrames treats as unknown.
    const AVStream* stream = streams.FormatContext()->streams[streams.FirstVideoStream];
    // A stream without its own duration takes the whole file's.
    const std::int64_t duration = video.Duration >= 0 ? video.Duration : file.Duration;
    info.totalFrames = NumberText(
        TotalFrames(stream->nb_frames, duration, video.FrameRateNum, video.FrameRateDen));
  }
  TAudioStreamInfo audio;
  if (streams.FirstAudioStream >= 0 && streams.IsAudioStream(streams.FirstAudioStream) &&
      streams.GetAudioStreamInfo(streams.FirstAudioStream, audio)) {
    info.audioBitRate = NumberText(audio.BitRate);
    info.sampleRate = NumberText(audio.SampleRate);
    info.channels = NumberText(audio.Channels);
    // The codec name is used only when the description yields no format.
    info.audioFormat = AudioFormatOf(probe.GetInfoText());
    if (info.audioFormat.empty())
      info.audioFormat = audio.CodecName;
  }
  return info;
}

}  // namespace qiro
