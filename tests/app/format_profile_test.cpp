/*
 * Tests the built-in format profile text and the tables behind the profile dialog. Each of the 38
 * format sections must hold exactly the expected keys and offer only list items the option builder
 * understands. Their containers and encoders must also exist in the loaded FFmpeg libraries.
 * ItemIsKnown and its number parsers define what counts as an understood item. The remaining tests
 * pin the mapping from dialog items to encoder, channel and volume values, and what DefaultChoices
 * writes when a profile's defaults are accepted.
 */
#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <set>

#include <gtest/gtest.h>

#include "app/format_profile.h"
#include "app/format_table.h"
#include "app/output_settings_tables.h"
#include "app/profile_install.h"
#include "app/settings_names.h"
#include "engine/legacy_options.h"
#include "fixture_writer.h"
#include "media/entry_points.h"
#include "media/loader.h"

namespace qiro {
namespace {

bool IsPositiveInteger(std::string_view text) {
  int value = 0;
  // Anything short of a full parse, and any value of zero or below, gives false.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value > 0;
}

bool IsPositiveNumber(std::string_view text) {
  double value = 0;
  // chars_format::fixed refuses exponent forms such as 1e3, so only plain decimals like 29.97
  // pass.
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  return error == std::errc() && end == text.data() + text.size() && value > 0;
}

// Width "x" height, both even and above 0, as the settings dialog accepts a frame size.
bool IsFrameSize(std::string_view text) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos)
    return false;
  const std::string_view width = text.substr(0, x);
  const std::string_view height = text.substr(x + 1);
  // Evenness is read from each number's last digit, so 320x240 passes and 321x240 fails; the
  // integer checks run first, so back() is never taken on an empty half.
  return IsPositiveInteger(width) && IsPositiveInteger(height) && (width.back() - '0') % 2 == 0 &&
         (height.back() - '0') % 2 == 0;
}

// Whether an item of a list is a value the settings dialog and the option builder understand.
bool ItemIsKnown(TProfileList list, const std::string& item) {
  // The literal as source is taken directly only for size and number lists; encoder, channel and
  // volume items pass only when their table gives a value.
  const bool asSource = item == "as source";
  switch (list) {
    case plVideoSize:
      return asSource || IsFrameSize(item);
    case plVideoBitRate:
    case plSampleRate:
      return asSource || IsPositiveInteger(item);
    case plFrameRate:
    case plAudioBitRate:
      return asSource || IsPositiveNumber(item);
    case plVideoEncoder:
      return VideoEncoderValue(item).has_value();
    case plAudioEncoder:
      return AudioEncoderValue(item).has_value();
    case plChannel:
      return ChannelValue(item).has_value();
    case plVolume:
      return VolumeValue(item).has_value();
    // plCount counts the lists and is not one itself, so it falls through to false.
    case plCount:
      break;
  }
  return false;
}

bool HasH264(const TFormatProfile& profile) {
  const auto& items = profile.lists[plVideoEncoder].items;
  // An item counts as H264 when its table value is libx264, whatever its label.
  return std::any_of(items.begin(), items.end(),
                     [](const std::string& item) { return VideoEncoderValue(item) == "libx264"; });
}

class DefaultProfile : public ::testing::Test {
 protected:
  const TIniDocument formats = TIniDocument::Parse(DefaultFormatProfileText());
};

TEST_F(DefaultProfile, HasOneCompleteSectionPerFormat) {
  std::vector<std::string> expected;
  for (const TFormatEntry& entry : FormatEntries())
    expected.push_back(FormatSectionName(entry.code));
  ASSERT_EQ(expected.size(), 38u);
  // The profile's sections must match the format table one for one and in the same order.
  EXPECT_EQ(formats.SectionNames(), expected);

  for (const TFormatEntry& entry : FormatEntries()) {
    const std::string section = FormatSectionName(entry.code);
    SCOPED_TRACE(section);
    const TFormatProfile profile = ReadFormatProfile(formats, entry.code);

    // Expected keys: Format, FileExt, each list's name and position key, and the tuning keys only
    // for profiles that offer H264.
    std::set<std::string> keys = {"Format", "FileExt"};
    for (const TProfileListKeys& list : ProfileListKeys()) {
      keys.emplace(list.list);
      keys.emplace(list.position);
    }
    if (HasH264(profile)) {
      for (std::string_view key : H264TuningKeys())
        keys.emplace(key);
    }
    std::set<std::string> present;
    for (const auto& [key, value] : formats.SectionValues(section)) {
      EXPECT_TRUE(keys.contains(key)) << "unexpected key " << key;
      // insert reports a key already seen, catching a key written twice in one section.
      EXPECT_TRUE(present.insert(key).second) << "twice: " << key;
    }
    EXPECT_EQ(present, keys);

    EXPECT_NE(profile.format, "null");
    EXPECT_FALSE(profile.fileExt.empty());
    EXPECT_EQ(profile.fileExt.find('.'), std::string::npos);

    const bool video = profile.lists[plVideoEncoder].enabled;
    for (int list = 0; list < plCount; ++list) {
      const TValueList& values = profile.lists[list];
      const std::string_view key = ProfileListKeys()[list].list;
      SCOPED_TRACE(std::string(key));
      EXPECT_NE(formats.Value(section, key), "") << "an empty list: use null";
      // Lists up to plVideoEncoder count as video, so their enabled state must follow the encoder
      // list's.
      const bool videoList = list <= plVideoEncoder;
      // Audio-only formats offer no video lists; every format has audio, though not every
      // audio encoder takes a bit rate.
      if (videoList) {
        EXPECT_EQ(values.enabled, video);
      } else if (list != plAudioBitRate) {
        EXPECT_TRUE(values.enabled);
      }
      if (!values.enabled) {
        // A disabled list must keep default 0; an enabled one must point inside its items.
        EXPECT_EQ(profile.defaults[list], 0);
        continue;
      }
      EXPECT_GE(profile.defaults[list], 0);
      EXPECT_LT(std::size_t(profile.defaults[list]), values.items.size());
      std::set<std::string> seen;
      for (const std::string& item : values.items) {
        EXPECT_TRUE(ItemIsKnown(TProfileList(list), item)) << "'" << item << "'";
        EXPECT_TRUE(seen.insert(item).second) << "twice: " << item;
      }
    }
    if (HasH264(profile)) {
      const TKeyValues tuning = H264TuningValues(formats, entry.code);
      EXPECT_EQ(tuning.size(), H264TuningKeys().size()) << "every tuning value is copied";
      // H264 profiles must also carry paraBitExact as the exact text true.
      EXPECT_EQ(formats.Value(section, "paraBitExact"), "true");
    }
  }
}

TEST_F(DefaultProfile, IpodH264UsesTheIpodContainerAndPreset) {
  const TFormatProfile profile = ReadFormatProfile(formats, 1);
  EXPECT_EQ(profile.format, "ipod");
  EXPECT_EQ(profile.fileExt, "mp4");
  EXPECT_EQ(
      VideoEncoderValue(profile.lists[plVideoEncoder].items[profile.defaults[plVideoEncoder]]),
      "libx264");
}

// Formats that the option builder hands to the engine as the container of a video output;
// for the others the container follows the file extension.
bool IsPassedOnAsContainer(const std::string& format) {
  static const std::set<std::string> kFormats = {"ipod", "3gp", "3g2", "avi",    "psp",
                                                 "mov",  "vcd", "flv", "mpegts", "vob"};
  return kFormats.contains(format);
}

// avformat_query_codec is not among the program's entry points; the test takes it from the
// loaded library.
using TQueryCodec = int (*)(const AVOutputFormat*, AVCodecID, int);

TQueryCodec QueryCodecEntry() {
  const std::string path = FFLoader().LoadedPath(LibAVFormat);
  // RTLD_NOLOAD only finds the library the loader already holds and never loads a second copy;
  // null means it is not loaded.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr)
    return nullptr;
  auto entry = reinterpret_cast<TQueryCodec>(dlsym(handle, "avformat_query_codec"));
  // dlclose drops only the reference this lookup took; the loader's own reference keeps the
  // library and the entry point valid.
  dlclose(handle);
  return entry;
}

TEST_F(DefaultProfile, EncodersAndContainersExistInTodaysLibraries) {
  fixture::EnsureLibrariesLoaded();
  const TQueryCodec queryCodec = QueryCodecEntry();
  ASSERT_NE(queryCodec, nullptr);

  for (const TFormatEntry& entry : FormatEntries()) {
    const TFormatProfile profile = ReadFormatProfile(formats, entry.code);
    SCOPED_TRACE(FormatSectionName(entry.code));
    const bool video = profile.lists[plVideoEncoder].enabled;
    // The profile's format name must be a muxer the library knows.
    ASSERT_NE(lib::av_guess_format(profile.format.c_str(), nullptr, nullptr), nullptr)
        << "no container " << profile.format;
    const std::string fileName = "output." + profile.fileExt;
    // Guessing by file name shows which muxer the extension alone would pick.
    const AVOutputFormat* byExtension = lib::av_guess_format(nullptr, fileName.c_str(), nullptr);
    ASSERT_NE(byExtension, nullptr) << "no container for " << fileName;

    std::string container = byExtension->name;
    // For listed video formats the profile's format is used as the container; otherwise the
    // extension's guess must agree with it.
    if (video && IsPassedOnAsContainer(profile.format))
      container = profile.format;
    else
      EXPECT_EQ(container, profile.format) << "the extension chooses another container";

    const auto check = [&](const std::string& value, AVMediaType type, const std::string& muxer) {
      const std::string name = CurrentCodecName(value, true);
      const AVCodec* encoder = lib::avcodec_find_encoder_by_name(name.c_str());
      ASSERT_NE(encoder, nullptr) << "no encoder " << name;
      EXPECT_EQ(encoder->type, type) << name;
      if ((encoder->capabilities & AV_CODEC_CAP_EXPERIMENTAL) != 0) {
        // Only usable when the engine takes the stable encoder of the same codec in its place.
        const AVCodec* stable = lib::avcodec_find_encoder(encoder->id);
        EXPECT_TRUE(stable != nullptr && (stable->capabilities & AV_CODEC_CAP_EXPERIMENTAL) == 0)
            << name << " is experimental";
      }
      const AVOutputFormat* output = lib::av_guess_format(muxer.c_str(), nullptr, nullptr);
      ASSERT_NE(output, nullptr) << muxer;
      // 0: the container cannot store the codec; below 0: the container does not tell.
      EXPECT_NE(queryCodec(output, encoder->id, FF_COMPLIANCE_NORMAL), 0)
          << muxer << " cannot store " << name;
      // Only encoders that publish sample rates are checked; that list ends with 0, and every rate
      // the profile offers must appear in it.
      if (type == AVMEDIA_TYPE_AUDIO && encoder->supported_samplerates != nullptr) {
        for (const std::string& rate : profile.lists[plSampleRate].items) {
          bool supported = false;
          for (const int* r = encoder->supported_samplerates; *r != 0; ++r)
            supported = supported || std::to_string(*r) == rate;
          EXPECT_TRUE(supported) << name << " does not take " << rate << " Hz";
        }
      }
    };
    // An MPEG-2 video output is a DVD target, which writes the DVD container.
    bool dvd = false;
    for (const std::string& item : profile.lists[plVideoEncoder].items) {
      const std::string value = *VideoEncoderValue(item);
      dvd = dvd || value == "mpeg2video";
      // mpeg2video is checked against the dvd muxer, and once it is seen the audio encoders are
      // too.
      check(value, AVMEDIA_TYPE_VIDEO, value == "mpeg2video" ? "dvd" : container);
    }
    for (const std::string& item : profile.lists[plAudioEncoder].items)
      check(*AudioEncoderValue(item), AVMEDIA_TYPE_AUDIO, dvd ? "dvd" : container);
  }
}

TEST(ProfileDialogTables, ItemsAndTheirValues) {
  // Video items match their labels exactly: h.264 is not H264, and an empty item gives nothing.
  const std::pair<const char*, std::optional<std::string>> video[] = {
      {"MPEG-4", "mpeg4"},          {"H264", "libx264"},     {"XviD", "libxvid"},
      {"MPEG2VIDEO", "mpeg2video"}, {"h.264", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [item, value] : video)
    EXPECT_EQ(VideoEncoderValue(item), value) << item;
  // The code form pcm_mulaw is not an item, while its upper-case label with a trailing space maps
  // to it.
  const std::pair<const char*, std::optional<std::string>> audio[] = {
      {"AAC", "libfaac"},          {"MP3", "libmp3lame"},
      {"OGG", "vorbis"},           {"CCITT mu-law(8-bit)", "pcm_mulaw"},
      {"PCM_MULAW ", "pcm_mulaw"}, {"pcm_mulaw", std::nullopt},
      {"GSM", "libgsm"},           {"WMA2", "wmav2"},
  };
  for (const auto& [item, value] : audio)
    EXPECT_EQ(AudioEncoderValue(item), value) << item;
  // As Source is accepted in either case, while Stereo 2 channels with a capital gives nothing.
  const std::pair<const char*, std::optional<std::string>> channels[] = {
      {"as source", "as source"}, {"As Source", "as source"},          {"mono 1 channel", "1"},
      {"stereo 2 channels", "2"}, {"Stereo 2 channels", std::nullopt}, {"2", std::nullopt},
  };
  for (const auto& [item, value] : channels)
    EXPECT_EQ(ChannelValue(item), value) << item;
  // Volumes scale 100% to 256: 25% gives 64 and 350% gives 896; 110%, and text without a number or
  // a percent sign, give nothing.
  const std::pair<const char*, std::optional<std::string>> volumes[] = {
      {"100%", "256"},     {"25%", "64"},          {"400%", "1024"},
      {"350%", "896"},     {"110%", std::nullopt}, {"abc%", std::nullopt},
      {"%", std::nullopt}, {"", std::nullopt},     {"100", std::nullopt},
  };
  for (const auto& [item, value] : volumes)
    EXPECT_EQ(VolumeValue(item), value) << item;
}

TEST(FormatProfile, DefaultThenOkWritesTheProfilesDefaults) {
  // Section 7 mixes an empty VideoBitRate, an iFrameRate beyond its list and tuning values of
  // several kinds; section 500 is audio only.
  const TIniDocument formats = TIniDocument::Parse(
      "[formatInfo7]\n"
      "Format=mp4\nVideoSize=320x240,640x480\nVideoBitRate=\nFrameRate=25,29.97\n"
      "VideoEncoder=MPEG-4,H264\nAudioBitRate=96,128\nSampleRate=44100\nAudioEncoder=GSM\n"
      "Channel=stereo 2 channels\nVolume=50%,100%\n"
      "iVideoSize=1\niFrameRate=5\niVideoEncoder=1\niAudioBitRate=1\niVolume=1\n"
      "paraBitExact=TRUE\nparaMaxBitrate=0\nparaBufferSize=3000\nparaLevel=x\n"
      "paraCoder=0\nparaGop=-5\n"
      "[formatInfo500]\n"
      "VideoSize=null\nVideoEncoder=null\nAudioEncoder=MP3\nAudioBitRate=128\n"
      "SampleRate=44100\nChannel=mono 1 channel\nVolume=125%\n");
  const TKeyValues choices = DefaultChoices(formats, 7, "Seven");
  // Positions inside a list are kept; an empty list or one beyond the list gives -1 and an absent
  // one 0. Para values are the items at those positions mapped through the dialog tables; GSM then
  // appends its own sample rate and channel, so those keys appear twice.
  const TKeyValues expected = {
      {"Description", "Seven"},    {"iVideoSize", "1"},
      {"iVideoBitRate", "-1"},                            // an empty list: nothing selected
      {"iVideoEncoder", "1"},      {"iFrameRate", "-1"},  // a default beyond the list
      {"iSampleRate", "0"},        {"iAudioBitRate", "1"},
      {"iChannel", "0"},           {"iVolume", "1"},
      {"iAudioEncoder", "0"},      {"paraVideoSize", "640x480"},
      {"paraVideoBitRate", ""},    {"paraFrameRate", ""},
      {"paraZoom", "full"},        {"paraVideoEncoder", "libx264"},
      {"paraBitExact", "TRUE"},    {"paraBufferSize", "3000"},
      {"paraCoder", "0"},          {"paraSampleRate", "44100"},
      {"paraAudioBitRate", "128"}, {"paraChannel", "2"},
      {"paraVolume", "256"},       {"paraAudioEncoder", "libgsm"},
      {"paraSampleRate", "8000"},  {"paraChannel", "1"},
  };
  // Of the tuning values only paraBitExact, paraBufferSize and paraCoder are carried over;
  // paraMaxBitrate 0, paraLevel x and paraGop -5 are not.
  EXPECT_EQ(choices, expected);

  // Audio only: no video encoder is chosen, so none is written.
  const TKeyValues audio = DefaultChoices(formats, 500, "MP3");
  const auto find = [&](const std::string& key) -> std::optional<std::string> {
    for (const auto& [k, v] : audio) {
      if (k == key)
        return v;
    }
    return std::nullopt;
  };
  EXPECT_EQ(find("paraVideoEncoder"), std::nullopt);
  // A null video size list leaves no position, so -1.
  EXPECT_EQ(find("iVideoSize"), "-1");
  EXPECT_EQ(find("paraAudioEncoder"), "libmp3lame");
  EXPECT_EQ(find("paraChannel"), "1");
  // 125% of 256 is 320.
  EXPECT_EQ(find("paraVolume"), "320");

  // A missing section: every list is "null", so nothing but the positions and texts.
  const TKeyValues none = DefaultChoices(formats, 42, "None");
  EXPECT_EQ(none.size(), 16u);
}

}  // namespace
}  // namespace qiro
