#pragma once

#include <cstdint>
#include <string>

#include "engine/ffmpeg_converter.h"

namespace qiro {

// The texts of the file information window. Numbers the file does not give are "N/A"; the
// values of a stream the file does not have are empty.
struct TFileInformation {
  std::string error;  // why the file could not be read; empty when it was
  std::string fileName;
  bool longName = false;  // the name was shortened and wants the wider field
  std::string duration;
  std::string format;
  std::string resolution;
  std::string videoBitRate;
  std::string frameRate;
  std::string totalFrames;
  std::string audioFormat;
  std::string sampleRate;
  std::string channels;
  std::string audioBitRate;
};

// Probes the file through `converter` (a component of the window's own: its task list is
// cleared first and left with the file's task).
TFileInformation ReadFileInformation(TFFmpegConverter& converter, const std::string& path);

// The path when it has fewer than 46 characters; otherwise its first 40 characters, "..", its
// extension with the dot, and two blanks.
std::string ShortInfoFileName(const std::string& path);
// "12.345 Second" for 12 345 678 µs.
std::string DurationSecondsText(std::int64_t microseconds);
// The audio format a stream description names: what follows "Audio:" and one more character,
// up to the next ",", the end of its line or the bracketed profile and tag after the name.
std::string AudioFormatOf(const std::string& infoText);
// The number of pictures: the count the container keeps, else the duration times the frame
// rate, rounded; -1 when neither is known.
std::int64_t TotalFrames(std::int64_t containerCount, std::int64_t durationMicroseconds,
                         int rateNum, int rateDen);
// The frame rate as a plain number: "25", "29.97", "23.976" (at most three decimals); "N/A"
// without a rate.
std::string FrameRateText(int rateNum, int rateDen);

}  // namespace qiro
