/*
 * Holds the dialog's list items beside the values the user settings file stores, with lookups from
 * item to value. The encoder lookups lower-case their input before comparing, channels compare
 * exactly, volumes parse a percentage and scale it, and zoom converts between list position and
 * value.
 */
#include "app/output_settings_tables.h"

#include <algorithm>
#include <charconv>

#include "app/settings_names.h"

namespace qiro {
namespace {

// Items are lower case because the lookups lower-case their input; a value may differ from its
// item, as "xvid" stores "libxvid".
constexpr TItemValue kVideoEncoders[] = {
    {"mpeg-4", "mpeg4"},
    {"3gp", "3gp"},
    {"3g2", "3g2"},
    {"xvid", "libxvid"},
    {"mov", "mov"},
    {"wmv1", "wmv1"},
    {"wmv2", "wmv2"},
    {"wmv3", "wmv3"},
    {"flv", "flv"},
    {"swf", "swf"},
    {"msmpeg4", "msmpeg4"},
    {"msmpeg4v1", "msmpeg4v1"},
    {"msmpeg4v2", "msmpeg4v2"},
    {"h264", "libx264"},
    {"mpeg1video", "mpeg1video"},
    {"mpeg2video", "mpeg2video"},
    {"h263", "h263"},
    {"h263p", "h263p"},
    {"rawvideo", "rawvideo"},
    {"rv10", "rv10"},
    {"rv20", "rv20"},
    {"dvvideo", "dvvideo"},
    {"huffyuv", "huffyuv"},
    {"ljpeg", "ljpeg"},
    {"mjpeg", "mjpeg"},
    {"svq1", "svq1"},
    {"zlib", "zlib"},
};

constexpr TItemValue kAudioEncoders[] = {
    {"mp3", "libmp3lame"},
    {"ogg", "vorbis"},
    {"mp2", "mp2"},
    {"aac", "libfaac"},
    {"ac-3", "ac3"},
    {"flac", "flac"},
    {"alac", "alac"},
    {"libamr_nb", "libopencore_amrnb"},
    {"adpcm_swf", "adpcm_swf"},
    {"adpcm_yamaha", "adpcm_yamaha"},
    {"pcm-8bit", "pcm_s8"},
    {"pcm-16bit", "pcm_s16be"},
    {"pcm-24bit", "pcm_s24be"},
    {"pcm-32bit", "pcm_s32be"},
    {"pcm-32bit float", "pcm_f32be"},
    {"pcm-64bit float", "pcm_f64be"},
    {"ccitt a-law(8-bit)", "pcm_alaw"},
    {"ccitt mu-law(8-bit)", "pcm_mulaw"},
    {"ima adpcm(4-bit)", "adpcm_ima_qt"},
    {"gsm", "libgsm"},
    {"pcm_s16", "pcm_s16le"},
    {"pcm_u16", "pcm_u16le"},
    {"pcm_alaw", "pcm_alaw"},
    {"pcm_mulaw ", "pcm_mulaw"},
    {"adpcm_ms", "adpcm_ms"},
    {"adpcm_ima_wav", "adpcm_ima_wav"},
    {"wma1", "wmav1"},
    {"wma2", "wmav2"},
};

constexpr TItemValue kChannels[] = {
    {"mono 1 channel", "1"},
    {"stereo 2 channels", "2"},
};

constexpr TItemValue kZooms[] = {
    {"Full screen", "full"},
    {"Letterbox", "lbox"},
    {"Pan and Scan", "pan"},
};

// Stored as percent * 256 / 100: 100 gives 256, 25 gives 64, 150 gives 384.
constexpr int kVolumePercents[] = {25, 50, 75, 100, 125, 150, 175, 200, 250, 300, 350, 400};

// Only ASCII letters change; other bytes, such as UTF-8 sequences, are copied as they are.
std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  }
  return lower;
}

// The first entry whose item matches exactly wins; nothing for no match.
std::optional<std::string> Lookup(std::span<const TItemValue> table, std::string_view item) {
  for (const TItemValue& entry : table) {
    if (entry.item == item)
      return std::string(entry.value);
  }
  return std::nullopt;
}

}  // namespace

std::span<const TItemValue> VideoEncoderItems() {
  return kVideoEncoders;
}

std::span<const TItemValue> AudioEncoderItems() {
  return kAudioEncoders;
}

std::optional<std::string> VideoEncoderValue(std::string_view item) {
  return Lookup(kVideoEncoders, LowerAscii(item));
}

std::optional<std::string> AudioEncoderValue(std::string_view item) {
  return Lookup(kAudioEncoders, LowerAscii(item));
}

std::optional<std::string> ChannelValue(std::string_view item) {
  // Any spelling IsAsSource accepts is stored as kAsSource itself.
  if (IsAsSource(item))
    return std::string(kAsSource);
  return Lookup(kChannels, item);
}

std::optional<std::string> VolumeValue(std::string_view item) {
  // Guards the substr below, which would otherwise take size() - 1 of an empty string.
  if (item.empty())
    return std::nullopt;
  // Drops the last character whatever it is, so "100%" leaves "100".
  const std::string_view number = item.substr(0, item.size() - 1);
  double percent = 0;
  // A fraction such as "12.5" parses but then finds no table entry.
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), percent);
  if (error != std::errc() || end != number.data() + number.size())
    return std::nullopt;
  // Compares the parsed double with the int entries, so 100.0 matches 100.
  const int* match = std::find(std::begin(kVolumePercents), std::end(kVolumePercents), percent);
  if (match == std::end(kVolumePercents))
    return std::nullopt;
  return std::to_string(*match * 256 / 100);
}

std::span<const TItemValue> ZoomItems() {
  return kZooms;
}

std::optional<std::string_view> ZoomValue(int position) {
  // Positions outside the three zoom items give nothing.
  if (position < 0 || position >= int(std::size(kZooms)))
    return std::nullopt;
  return kZooms[position].value;
}

int ZoomPosition(std::string_view value) {
  for (int position = 0; position < int(std::size(kZooms)); ++position) {
    // The first item whose value matches under SameName; -1 when none does.
    if (SameName(kZooms[position].value, value))
      return position;
  }
  return -1;
}

}  // namespace qiro
