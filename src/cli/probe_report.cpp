/*
 * Prints a plain-text report of each media file for the command-line tools. The converter
 * libraries are loaded from the default folder only when not all of them are loaded yet. One
 * TAVProbe then opens each file in turn. Its information text, with CR LF turned to LF, is
 * followed by the file record and the audio and video stream records as indented "name: value"
 * lines. A file that fails to open is reported to the error stream and sets status 1, but the
 * remaining files are still reported.
 */
#include "cli/probe_report.h"

#include <cinttypes>

#include "media/loader.h"
#include "media/media_text.h"
#include "media/probe.h"

namespace qiro {
namespace {

void Field(std::FILE* out, const char* name, const std::string& value) {
  std::fprintf(out, "  %s: %s\n", name, value.c_str());
}

void Field(std::FILE* out, const char* name, std::int64_t value) {
  std::fprintf(out, "  %s: %" PRId64 "\n", name, value);
}

void PrintStreamFields(std::FILE* out, const TMediaStreamInfo& info) {
  Field(out, "Language", info.Language);
  Field(out, "CodecName", info.CodecName);
  Field(out, "StartTimeTB", info.StartTimeTB);
  Field(out, "StartTime", info.StartTime);
  Field(out, "DurationTB", info.DurationTB);
  Field(out, "Duration", info.Duration);
  Field(out, "BitRate", info.BitRate);
}

void PrintRecords(std::FILE* out, TAVProbe& probe) {
  TFileStreamInfo file;
  probe.GetFileStreamInfo(file);
  std::fprintf(out, "File:\n");
  Field(out, "StartTime", file.StartTime);
  Field(out, "Duration", file.Duration);
  Field(out, "BitRate", file.BitRate);
  Field(out, "Timestamp", file.Timestamp);
  Field(out, "Year", file.Year);
  Field(out, "Track", file.Track);
  Field(out, "Title", file.Title);
  Field(out, "Author", file.Author);
  Field(out, "Copyright", file.Copyright);
  Field(out, "Comment", file.Comment);
  Field(out, "Album", file.Album);
  Field(out, "Genre", file.Genre);

  TAudioStreamInfo audio;
  std::fprintf(out, "Audio:\n");
  // Stream index -1 is passed; when no record comes back, the probe's last error stands under the
  // heading instead.
  if (probe.GetAudioStreamInfo(-1, audio)) {
    PrintStreamFields(out, audio);
    Field(out, "Channels", audio.Channels);
    Field(out, "SampleRate", audio.SampleRate);
    Field(out, "SampleFormat", audio.SampleFormat);
  } else {
    std::fprintf(out, "  %s\n", probe.LastError().c_str());
  }

  TVideoStreamInfo video;
  std::fprintf(out, "Video:\n");
  if (probe.GetVideoStreamInfo(-1, video)) {
    PrintStreamFields(out, video);
    Field(out, "Height", video.Height);
    Field(out, "Width", video.Width);
    // The ratio goes out as text with four decimals, since Field takes only strings and integers.
    Field(out, "DisplayAspectRatio", Format("%.4f", video.DisplayAspectRatio));
    Field(out, "PixelFormat", video.PixelFormat);
    Field(out, "FrameRateNum", video.FrameRateNum);
    Field(out, "FrameRateDen", video.FrameRateDen);
  } else {
    std::fprintf(out, "  %s\n", probe.LastError().c_str());
  }
}

}  // namespace

int PrintProbeReport(const std::vector<std::string>& files, std::FILE* out, std::FILE* errors) {
  TFFmpegLoader& loader = FFLoader();
  if (!loader.AllLoaded(ConverterLibraries)) {
    loader.SetLibraryPath(DefaultLibraryFolder());
    if (!loader.LoadSet(ConverterLibraries)) {
      std::fprintf(errors, "%s\n", loader.LastError().c_str());
      return 1;
    }
  }
  int status = 0;
  TAVProbe probe;
  for (const std::string& file : files) {
    if (!probe.Open(file)) {
      std::fprintf(errors, "%s\n", probe.LastError().c_str());
      status = 1;
      continue;
    }
    std::string text = probe.GetInfoText();
    // The information text keeps its CR LF line ends; a terminal wants LF.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
      text.erase(at, 1);
    }
    std::fputs(text.c_str(), out);
    PrintRecords(out, probe);
    // A blank line separates the files.
    std::fputs("\n", out);
  }
  return status;
}

}  // namespace qiro
