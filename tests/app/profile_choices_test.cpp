#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/format_profile.h"
#include "app/format_table.h"
#include "app/option_builder.h"
#include "app/output_settings_tables.h"
#include "app/profile_install.h"
#include "app/settings_names.h"
#include "app_test_support.h"
#include "engine/ffmpeg_converter.h"
#include "fixture_writer.h"
#include "temp_dir.h"

namespace qiro {
namespace {

using TChoices = std::map<std::string, std::string>;  // "paraVideoSize" → value

// The values the settings dialog stores for the items of one list.
std::vector<std::string> StoredValues(TProfileList list, const TValueList& values) {
  std::vector<std::string> stored;
  for (const std::string& item : values.items) {
    std::optional<std::string> value = item;
    if (list == plVideoEncoder)
      value = VideoEncoderValue(item);
    else if (list == plAudioEncoder)
      value = AudioEncoderValue(item);
    else if (list == plChannel)
      value = ChannelValue(item);
    else if (list == plVolume)
      value = VolumeValue(item);
    if (value)
      stored.push_back(*value);
  }
  return stored;
}

using TLists = std::map<TProfileList, std::vector<std::string>>;

// Every combination of the lists' values.
std::vector<TChoices> CrossProduct(const TLists& lists) {
  std::vector<TChoices> combinations{{}};
  for (const auto& [list, values] : lists) {
    std::vector<TChoices> wider;
    for (const TChoices& combination : combinations) {
      for (const std::string& value : values) {
        TChoices next = combination;
        next[std::string(ProfileListKeys()[list].value)] = value;
        wider.push_back(std::move(next));
      }
    }
    combinations = std::move(wider);
  }
  return combinations;
}

// Every value of every list at least once: each with the other lists at their first values,
// and again at their last.
std::vector<TChoices> EveryValueWithTheOthersExtremes(const TLists& lists) {
  std::set<TChoices> combinations;
  for (const auto& [list, values] : lists) {
    for (const std::string& value : values) {
      for (const bool first : {true, false}) {
        TChoices choices;
        for (const auto& [other, otherValues] : lists) {
          choices[std::string(ProfileListKeys()[other].value)] =
              first ? otherValues.front() : otherValues.back();
        }
        choices[std::string(ProfileListKeys()[list].value)] = value;
        combinations.insert(choices);
      }
    }
  }
  return {combinations.begin(), combinations.end()};
}

std::string Describe(const TChoices& choices) {
  std::string text;
  for (const auto& [key, value] : choices)
    text += key + "=" + value + " ";
  return text;
}

// The frame area a set of video choices makes of the 64x48 clip.
long long FrameArea(const TChoices& choices) {
  const auto size = choices.find("paraVideoSize");
  if (size == choices.end() || IsAsSource(size->second))
    return 64 * 48;
  const std::size_t x = size->second.find('x');
  return std::stoll(size->second.substr(0, x)) * std::stoll(size->second.substr(x + 1));
}

// The sets of choices one format's conversions carry.
struct TFormatChoices {
  std::vector<TChoices> audio;     // every combination of the audio lists
  std::vector<TChoices> newAudio;  // those no earlier format of the same container offers
  std::vector<TChoices> video;     // every value beside the others' extremes
  std::vector<TChoices> volume;    // every value
};

TFormatChoices ChoicesOf(const TIniDocument& formats, int code) {
  const auto audioOf = [&](const TFormatProfile& profile) {
    TLists lists;
    for (const TProfileList list : {plAudioEncoder, plAudioBitRate, plSampleRate, plChannel}) {
      if (profile.lists[list].enabled)
        lists[list] = StoredValues(list, profile.lists[list]);
    }
    return CrossProduct(lists);
  };
  const auto containerOf = [](const TFormatProfile& profile) {
    return profile.format + "." + profile.fileExt;
  };
  const TFormatProfile profile = ReadFormatProfile(formats, code);
  TFormatChoices choices;
  choices.audio = audioOf(profile);
  std::set<TChoices> earlier;
  for (const TFormatEntry& entry : FormatEntries()) {
    if (entry.code == code)
      break;
    const TFormatProfile other = ReadFormatProfile(formats, entry.code);
    if (containerOf(other) == containerOf(profile)) {
      for (TChoices& set : audioOf(other))
        earlier.insert(std::move(set));
    }
  }
  for (const TChoices& set : choices.audio) {
    if (!earlier.contains(set))
      choices.newAudio.push_back(set);
  }
  TLists video, volume;
  for (const TProfileList list : {plVideoEncoder, plVideoSize, plVideoBitRate, plFrameRate}) {
    if (profile.lists[list].enabled)
      video[list] = StoredValues(list, profile.lists[list]);
  }
  choices.video = EveryValueWithTheOthersExtremes(video);
  volume[plVolume] = StoredValues(plVolume, profile.lists[plVolume]);
  choices.volume = CrossProduct(volume);
  return choices;
}

class ProfileChoices : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    fixture::EnsureLibrariesLoaded();
    ASSERT_TRUE(InstallDefaultFiles(global_).errors.empty());
    fixture::TFixtureSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.durationSeconds = 0.04;
    fixture::WriteFixture(source_, spec);
    ASSERT_TRUE(probe_.Open(source_)) << probe_.LastError();
  }

  fixture::TTempDir dir_;
  test::TScopedEnvironment data_{"QIRO_DATA_DIR", dir_.File("data")};
  TGlobalObject global_;
  std::string source_ = dir_.File("clip.mp4");
  TAVProbe probe_;
};

// Whatever a format offers converts, with the frame size, sample rate and channels chosen.
// The audio lists interact in what the encoders and containers take, so they are converted in
// every combination, once per container (formats of one container share their audio lists).
// The video lists, whose full product would take minutes, are converted with every value at
// least once beside the others' first and last values; the volumes each once. A conversion
// carries one set of each, the smallest frame where the video sets are used up, so a format
// takes as many conversions as its longest set.
TEST_P(ProfileChoices, EveryChoiceConverts) {
  const int code = GetParam();
  const TIniDocument formats = global_.Formats().Read();
  const TFormatProfile profile = ReadFormatProfile(formats, code);
  const TFormatChoices sets = ChoicesOf(formats, code);
  ASSERT_FALSE(sets.audio.empty());
  ASSERT_FALSE(sets.volume.empty());
  const std::size_t count = std::max({sets.newAudio.size(), sets.video.size(), sets.volume.size()});
  const TChoices smallestFrame = sets.video.empty()
                                     ? TChoices()
                                     : *std::min_element(sets.video.begin(), sets.video.end(),
                                                         [](const TChoices& a, const TChoices& b) {
                                                           return FrameArea(a) < FrameArea(b);
                                                         });

  TFFmpegConverter converter;
  std::vector<TChoices> tasks;
  std::vector<std::string> outputs;
  for (std::size_t i = 0; i < count; ++i) {
    TChoices choices =
        i < sets.newAudio.size() ? sets.newAudio[i] : sets.audio[i % sets.audio.size()];
    choices.merge(i < sets.video.size() ? TChoices(sets.video[i]) : TChoices(smallestFrame));
    choices.merge(TChoices(sets.volume[i % sets.volume.size()]));
    SCOPED_TRACE(Describe(choices));
    ASSERT_TRUE(global_.Settings().Update([&](TIniDocument& settings) {
      for (const auto& [key, value] : choices)
        settings.SetValue(FormatSectionName(code), key, value);
      return true;
    }));
    TlvFilesRecord row;
    row.ZoomMode = "lbox";
    TOutputOptions output;
    ResetOutputOptions(output);
    TInputOptions input;
    ResetInputOptions(input);
    output.FileName = dir_.File(std::to_string(i) + "." + profile.fileExt);
    BuildOutputOptions(row, code, output, probe_, input, global_, nullptr);
    const int task = converter.AddTask(source_, &input);
    ASSERT_GE(task, 0) << converter.LastError();
    ASSERT_TRUE(converter.AddOutput(task, output.FileName, &output)) << converter.LastError();
    tasks.push_back(choices);
    outputs.push_back(output.FileName);
  }
  converter.StartTask(0);

  // One output: its assertions end that output's checks only.
  const auto check = [&](const TChoices& choices, const std::string& output) {
    SCOPED_TRACE(Describe(choices));
    TAVProbe result;
    ASSERT_TRUE(std::filesystem::exists(output)) << "not converted";
    // A raw audio stream of a few frames may not tell its format; the extension names the
    // demuxer of those (mp3, aac, ac3).
    if (!result.Open(output)) {
      ASSERT_TRUE(result.Open(output, profile.fileExt)) << result.LastError();
    }
    ASSERT_EQ(result.AudioStreamCount, 1);
    TAudioStreamInfo sound;
    ASSERT_TRUE(result.GetAudioStreamInfo(-1, sound));
    const auto expect = [&](const char* key, int value, int source) {
      const std::string chosen = choices.at(key);
      EXPECT_EQ(std::to_string(value), IsAsSource(chosen) ? std::to_string(source) : chosen) << key;
    };
    expect("paraSampleRate", sound.SampleRate, 44100);
    expect("paraChannel", sound.Channels, 2);
    if (sets.video.empty()) {
      EXPECT_EQ(result.VideoStreamCount, 0);
      return;
    }
    ASSERT_EQ(result.VideoStreamCount, 1);
    TVideoStreamInfo picture;
    ASSERT_TRUE(result.GetVideoStreamInfo(-1, picture));
    const std::string size = choices.at("paraVideoSize");
    EXPECT_EQ(std::to_string(picture.Width) + "x" + std::to_string(picture.Height),
              IsAsSource(size) ? "64x48" : size);
  };
  for (std::size_t i = 0; i < tasks.size(); ++i)
    check(tasks[i], outputs[i]);
}

std::vector<int> FormatCodes() {
  std::vector<int> codes;
  for (const TFormatEntry& entry : FormatEntries())
    codes.push_back(entry.code);
  return codes;
}

INSTANTIATE_TEST_SUITE_P(Format, ProfileChoices, ::testing::ValuesIn(FormatCodes()),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param);
                         });

}  // namespace
}  // namespace qiro
