/*
 * Holds the program's output formats as fixed tables of display names, grouped by target device.
 * FormatGroups hands out the groups as they stand, FormatEntries flattens them into code and name
 * pairs in picker order, and FormatNameOf turns a code back into its name. A code is group index
 * times 100 plus entry index, so it depends only on the order of kGroups and on the order of the
 * names inside each group.
 */
#include "app/format_table.h"

namespace qiro {
namespace {

constexpr std::string_view kIpod[] = {
    "iPod Video MPEG-4 (*.mp4)",
    "iPod Video H.264 (*.mp4)",
    "iPod MPEG-4 Excellent (320 x 240)(*.mp4)",
    "iPod MPEG-4 Normal (320 x 240)(*.mp4)",
    "iPod MPEG-4 Mini (320 x 240)(*.mp4)",
    "iPod Touch MPEG-4 Excellent (*.mp4)",
    "iPod Touch MPEG-4 (480 x 320) (*.mp4)",
    "iPod Touch MPEG-4 (320 x 240) (*.mp4)",
    "iPod Touch MPEG-4 Wide Screen (*.mp4)",
};

constexpr std::string_view kIphone[] = {
    "iPhone MPEG-4 Extra Video (*.mp4)",    "iPhone MPEG-4 Wide Screen (*.mp4)",
    "iPhone MPEG-4 Movie (*.mp4)",          "iPhone Movie for 480p TV Out (*.mp4)",
    "iPhone Movie for 576p TV Out (*.mp4)",
};

constexpr std::string_view kAppleTv[] = {
    "Apple TV (640 x 480) MPEG-4 Excellent (*.mp4)", "Apple TV (640 x 480) MPEG-4 Normal (*.mp4)",
    "Apple TV (640 x 480) MPEG-4 Mini (*.mp4)",      "Apple H.264 (320 x 240) (*.mp4)",
    "Apple H.264 480P (640 x 480) (*.mp4)",          "Apple H.264 720p (1280 x 720) (*.mp4)",
};

constexpr std::string_view kMov[] = {
    "MOV - Quick Time Video (*.mov)",
};

constexpr std::string_view kVideo[] = {
    "MPEG-1 Video (*.mpg)",
    "MPEG-2 Video (*.mpg)",
    "MPEG-4 Video (*.mp4)",
    "H.264/MPEG-4 AVC Video (*.mp4)",
    "AVI Video (*.avi)",
    "WMV Video (*.wmv)",
    "Divx Video (*.avi)",
    "Xvid Video (*.avi)",
    "DV - NTSC -Digital Video Format (*.dv)",
    "DV - PAL -Digital Video Format (*.dv)",
};

constexpr std::string_view kAudio[] = {
    "MP3 MPEG Layer-3 Audio (*.mp3)", "AAC Advenced Audio Codec (*.aac)",
    "M4A MPEG-4 Audio (*.m4a)",       "WMA - Windows Meida Audio (*.wma)",
    "WAV - Waveform Audio (*.wav)",   "OGG Vorbis Audio Codec (*.ogg)",
    "AC-3 Audio Codec (*.ac3)",
};

// A group's position here is the hundreds digit of its codes, so moving or inserting a group or a
// name changes the codes of the formats after it. No group holds more than 10 names, which keeps
// entry indices below 100 and every code distinct.
constexpr TFormatGroup kGroups[] = {
    {"Apple iPod", kIpod},
    {"Apple iPhone", kIphone},
    {"Apple TV", kAppleTv},
    {"Quick Time Video - MOV", kMov},
    {"General Video formates", kVideo},
    {"General Audio formates", kAudio},
};

}  // namespace

std::span<const TFormatGroup> FormatGroups() {
  return kGroups;
}

std::vector<TFormatEntry> FormatEntries() {
  std::vector<TFormatEntry> entries;
  for (std::size_t group = 0; group < std::size(kGroups); ++group) {
    for (std::size_t entry = 0; entry < kGroups[group].formats.size(); ++entry)
      entries.push_back({int(group * 100 + entry), kGroups[group].formats[entry]});
  }
  return entries;
}

std::string_view FormatNameOf(int code) {
  if (code < 0)
    return {};
  // Code 402 splits into group 4 and entry 2, giving "MPEG-4 Video (*.mp4)". Code 110 gives group
  // 1 and entry 10, which is past the iPhone group's five names, so it yields empty.
  const std::size_t group = std::size_t(code / 100);
  const std::size_t entry = std::size_t(code % 100);
  if (group >= std::size(kGroups) || entry >= kGroups[group].formats.size())
    return {};
  return kGroups[group].formats[entry];
}

}  // namespace qiro
