/*
 * Reads a format's profile from the formats document and turns the choices of its nine lists into
 * key and value writes. Each list has three keys in kListKeys: the list itself, the default
 * position, and the chosen value's text. ReadFormatProfile splits every list and reads its default
 * position; DefaultChoices selects those defaults and hands them to ChoiceWrites, which emits the
 * description, the positions, the value texts and the encoder settings in a fixed order. H.264
 * tuning keys are copied only when they hold a value that counts.
 */
#include "app/format_profile.h"

#include <optional>

#include "app/ini_file.h"
#include "app/output_settings_tables.h"
#include "app/settings_names.h"

namespace qiro {
namespace {

// Indexed by TProfileList, so the entries must keep the enum's order; the last field is passed to
// SplitValueList and is true only for the three video lists.
constexpr std::array<TProfileListKeys, plCount> kListKeys = {{
    {"VideoSize", "iVideoSize", "paraVideoSize", true},
    {"VideoBitRate", "iVideoBitRate", "paraVideoBitRate", true},
    {"FrameRate", "iFrameRate", "paraFrameRate", true},
    {"VideoEncoder", "iVideoEncoder", "paraVideoEncoder", false},
    {"AudioBitRate", "iAudioBitRate", "paraAudioBitRate", false},
    {"SampleRate", "iSampleRate", "paraSampleRate", false},
    {"AudioEncoder", "iAudioEncoder", "paraAudioEncoder", false},
    {"Channel", "iChannel", "paraChannel", false},
    {"Volume", "iVolume", "paraVolume", false},
}};

constexpr std::string_view kTuningKeys[] = {
    "paraBitExact", "paraMaxBitrate", "paraBufferSize", "paraLevel",
    "paraQscale",   "paraGop",        "paraCoder",
};

// An absent key or a text that does not parse gives the default.
int IntegerOr(const std::optional<std::string>& text, int defaultValue) {
  int value = defaultValue;
  return text && ParseIniInteger(*text, value) ? value : defaultValue;
}

// Only ASCII letters are lowered; every other byte, UTF-8 included, passes unchanged.
std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  }
  return text;
}

// A position outside the list, including any position in an empty list, gives a default
// TListChoice.
TListChoice Select(const TValueList& list, int position) {
  if (position < 0 || std::size_t(position) >= list.items.size())
    return {};
  return {position, list.items[std::size_t(position)]};
}

}  // namespace

const std::array<TProfileListKeys, plCount>& ProfileListKeys() {
  return kListKeys;
}

std::span<const std::string_view> H264TuningKeys() {
  return kTuningKeys;
}

TFormatProfile ReadFormatProfile(const TIniDocument& formats, int code) {
  const std::string section = FormatSectionName(code);
  TFormatProfile profile;
  // A format section missing these keys reads as format "null" and extension "mp4".
  profile.format = formats.Value(section, "Format").value_or("null");
  profile.fileExt = formats.Value(section, "FileExt").value_or("mp4");
  for (int list = 0; list < plCount; ++list) {
    const TProfileListKeys& keys = kListKeys[list];
    profile.lists[list] =
        SplitValueList(formats.Value(section, keys.list).value_or("null"), keys.emptyIsChoice);
    profile.defaults[list] = IntegerOr(formats.Value(section, keys.position), 0);
  }
  return profile;
}

TKeyValues H264TuningValues(const TIniDocument& formats, int code) {
  const std::string section = FormatSectionName(code);
  TKeyValues values;
  for (std::string_view key : kTuningKeys) {
    const std::optional<std::string> value = formats.Value(section, key);
    if (!value)
      continue;
    bool copied = false;
    // paraBitExact counts only as "true" in any case; paraCoder when it parses to 0 or more, so 0
    // is kept; the others only when above 0. The text is copied as found: "TRUE" stays "TRUE".
    if (key == "paraBitExact")
      copied = LowerAscii(*value) == "true";
    else if (key == "paraCoder")
      copied = IntegerOr(value, -1) >= 0;
    else
      copied = IntegerOr(value, 0) > 0;
    if (copied)
      values.emplace_back(key, *value);
  }
  return values;
}

TKeyValues ChoiceWrites(const TIniDocument& formats, int code, std::string_view description,
                        const TListChoices& lists, int zoomPosition) {
  TKeyValues writes;
  const auto write = [&](std::string_view key, std::string value) {
    writes.emplace_back(std::string(key), std::move(value));
  };
  const auto writePosition = [&](TProfileList list) {
    write(kListKeys[list].position, std::to_string(lists[list].position));
  };
  const auto writeText = [&](TProfileList list) { write(kListKeys[list].value, lists[list].text); };

  write("Description", std::string(description));
  // Every list writes its position, in this order rather than the table's.
  for (TProfileList list : {plVideoSize, plVideoBitRate, plVideoEncoder, plFrameRate, plSampleRate,
                            plAudioBitRate, plChannel, plVolume, plAudioEncoder})
    writePosition(list);
  // Only the three video lists write their text as it is; the others go through mapping functions
  // that may write nothing.
  writeText(plVideoSize);
  writeText(plVideoBitRate);
  writeText(plFrameRate);
  // A zoom position the mapping does not know writes no zoom key.
  if (const auto zoom = ZoomValue(zoomPosition))
    write(kZoomKey, std::string(*zoom));
  if (const auto encoder = VideoEncoderValue(lists[plVideoEncoder].text)) {
    write("paraVideoEncoder", *encoder);
    // Tuning is added only when the encoder maps to a value and its text is "h264" in any case.
    if (LowerAscii(lists[plVideoEncoder].text) == "h264") {
      for (auto& [key, value] : H264TuningValues(formats, code))
        write(key, std::move(value));
    }
  }
  writeText(plSampleRate);
  writeText(plAudioBitRate);
  if (const auto channels = ChannelValue(lists[plChannel].text))
    write("paraChannel", *channels);
  if (const auto volume = VolumeValue(lists[plVolume].text))
    write("paraVolume", *volume);
  if (const auto encoder = AudioEncoderValue(lists[plAudioEncoder].text)) {
    write("paraAudioEncoder", *encoder);
    // GSM takes nothing but 8000 Hz mono.
    if (LowerAscii(lists[plAudioEncoder].text) == "gsm") {
      // These come after the sample rate and channel entries written before, so a list for GSM
      // holds those keys more than once, with the GSM values last.
      write("paraSampleRate", "8000");
      write("paraChannel", "1");
    }
  }
  return writes;
}

TKeyValues DefaultChoices(const TIniDocument& formats, int code, std::string_view description) {
  const TFormatProfile profile = ReadFormatProfile(formats, code);
  TListChoices lists;
  for (int list = 0; list < plCount; ++list)
    lists[list] = Select(profile.lists[list], profile.defaults[list]);
  // The defaults always take zoom position 0.
  return ChoiceWrites(formats, code, description, lists, 0);
}

}  // namespace qiro
