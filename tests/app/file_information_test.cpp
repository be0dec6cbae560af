/*
 * Tests the text helpers behind the file information window, ReadFileInformation on fixture clips
 * read through a loaded converter, and AcceptPickedFolder's handling of a browsed output folder.
 * The helpers are pinned with worked values: durations, shortened long names, audio codec names
 * taken from stream descriptions, frame rates and frame counts.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "app/file_information.h"
#include "app/folder_pick.h"
#include "app/global_object.h"
#include "app/ini_file.h"
#include "app/settings_names.h"
#include "app_test_support.h"
#include "fixture_writer.h"
#include "temp_dir.h"

namespace qiro {
namespace {

namespace fs = std::filesystem;

TEST(FileInformation, TextsOfTheWindow) {
  // 12345678 shows as 12.345, not 12.346, so the fraction is cut rather than rounded, as 999
  // giving 0.000 also shows.
  EXPECT_EQ(DurationSecondsText(12345678), "12.345 Second");
  EXPECT_EQ(DurationSecondsText(30000000), "30.000 Second");
  EXPECT_EQ(DurationSecondsText(999), "0.000 Second");
  EXPECT_EQ(DurationSecondsText(-1), "N/A");

  const std::string path80 = "/" + std::string(74, 'v') + ".mpeg";
  ASSERT_EQ(path80.size(), 80u);
  // An 80-character path keeps its first 40 characters, then three dots, the extension and two
  // spaces.
  EXPECT_EQ(ShortInfoFileName(path80), path80.substr(0, 40) + "...mpeg  ");
  EXPECT_EQ(ShortInfoFileName(std::string(45, 'a')), std::string(45, 'a'));
  // 45 characters pass unchanged; a 46-character name without a dot is cut to 40 followed by two
  // dots and two spaces.
  EXPECT_EQ(ShortInfoFileName(std::string(46, 'a')), std::string(40, 'a') + "..  ");

  const std::pair<const char*, const char*> descriptions[] = {
      {"Stream #0:1, 1/44100: Audio: mp3, 44100 Hz, stereo", "mp3"},
      {"Stream #0:0: Video: h264, yuv420p\r\nStream #0:1: Audio: aac (LC) (mp4a / 0x6134706D), "
       "48000 Hz",
       "aac"},
      {"Stream #0:1[0x2](und): Audio: mp3 (mp3float) (mp4a / 0x6134706D), 44100 Hz", "mp3"},
      {"Stream #0:1: Audio: flac\r\n  title: x", "flac"},
      {"Stream #0:0: Video: h264, yuv420p", ""},
  };
  for (auto [text, format] : descriptions)
    EXPECT_EQ(AudioFormatOf(text), format) << text;

  EXPECT_EQ(FrameRateText(25, 1), "25");
  EXPECT_EQ(FrameRateText(30000, 1001), "29.97");
  EXPECT_EQ(FrameRateText(24000, 1001), "23.976");
  EXPECT_EQ(FrameRateText(0, 1), "N/A");

  EXPECT_EQ(TotalFrames(750, 1, 1, 1), 750);  // the container's count wins
  // Without a container count, frames are duration times rate: 30 s at 25 is 750, and 10.01 s at
  // 30000/1001 is 300.
  EXPECT_EQ(TotalFrames(0, 30000000, 25, 1), 750);
  EXPECT_EQ(TotalFrames(0, 10010000, 30000, 1001), 300);
  EXPECT_EQ(TotalFrames(0, 100000, 5, 1), 0);  // 0.5 rounds to even
  EXPECT_EQ(TotalFrames(0, -1, 25, 1), -1);
}

class FileInformationOfClips : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::EnsureLibrariesLoaded();
    // The converter's libraries are loaded before any test reads information through it.
    ASSERT_TRUE(converter_.LoadAVLib(""));
  }
  std::string Clip(const std::string& name, const fixture::TFixtureSpec& spec) {
    const std::string path = dir_.File(name);
    fixture::WriteFixture(path, spec);
    return path;
  }
  fixture::TTempDir dir_;
  TFFmpegConverter converter_;
};

TEST_F(FileInformationOfClips, ThirtySecondsOfVideo) {
  fixture::TFixtureSpec spec;
  spec.width = 96;
  spec.height = 64;
  spec.frameRate = {5, 1};
  spec.durationSeconds = 30;
  spec.audioCodec.clear();
  const TFileInformation info = ReadFileInformation(converter_, Clip("thirty.mkv", spec));
  EXPECT_EQ(info.error, "");
  EXPECT_EQ(info.duration, "30.000 Second");
  EXPECT_EQ(info.format, "matroska,webm");
  EXPECT_EQ(info.resolution, "96x64");
  EXPECT_EQ(info.frameRate, "5");
  // 30 s at 5 frames a second gives 150.
  EXPECT_EQ(info.totalFrames, "150");
  EXPECT_EQ(info.audioFormat, "");
  EXPECT_EQ(info.sampleRate, "");
  // Reading information leaves one task on the converter.
  EXPECT_EQ(converter_.TaskCount(), 1);
}

TEST_F(FileInformationOfClips, Mp3SoundBesideTheVideo) {
  fixture::TFixtureSpec spec;
  spec.width = 96;
  spec.height = 64;
  spec.durationSeconds = 1;
  spec.audioCodec = "libmp3lame";
  spec.sampleRate = 44100;
  spec.channels = 2;
  const std::string path = Clip("sound.mkv", spec);
  TFileInformation info = ReadFileInformation(converter_, path);
  EXPECT_EQ(info.fileName, path);
  EXPECT_EQ(info.audioFormat, "mp3");
  EXPECT_EQ(info.sampleRate, "44100");
  EXPECT_EQ(info.channels, "2");
  EXPECT_EQ(info.resolution, "96x64");
  EXPECT_EQ(info.frameRate, "25");
  // MP4 tags the stream; the format is still the codec's name.
  EXPECT_EQ(ReadFileInformation(converter_, Clip("sound.mp4", spec)).audioFormat, "mp3");

  // Sound only: the file's and the sound's facts, no video values.
  spec.videoCodec.clear();
  info = ReadFileInformation(converter_, Clip("sound.mp3", spec));
  EXPECT_EQ(info.error, "");
  EXPECT_EQ(info.format, "mp3");
  EXPECT_EQ(info.audioFormat, "mp3");
  EXPECT_EQ(info.resolution, "");
  EXPECT_EQ(info.totalFrames, "");
}

TEST_F(FileInformationOfClips, AFileThatCannotBeReadSaysWhy) {
  // 4000 bytes of one letter make a file no demuxer takes; the missing path is the other failure.
  test::WriteText(dir_.File("junk.avi"), std::string(4000, 'j'));
  for (const std::string& path : {dir_.File("junk.avi"), dir_.File("missing.avi")}) {
    const TFileInformation info = ReadFileInformation(converter_, path);
    EXPECT_FALSE(info.error.empty()) << path;
    EXPECT_EQ(info.duration, "") << path;
    EXPECT_EQ(info.format, "") << path;
  }
}

TEST(FolderPick, TheRulesOfBothBrowseButtons) {
  fixture::TTempDir dir;
  // HOME is moved into the temp folder, since the fallback for an unwritable pick lies under it.
  test::TScopedEnvironment home("HOME", dir.File("home"));
  const TIniFile settings(dir.File("settings.ini"));
  settings.WriteString(kSettingsSection, kOutputFolderKey, "/shown");
  const std::string writable = dir.File("out");
  fs::create_directories(writable);
  const std::string missing = dir.File("no/such/folder");
  const std::string fallback = dir.File("home") + "/videoconverter";
  const std::string login = TGlobalObject::LoginName();

  struct TCase {
    std::string picked;
    bool changed;
    std::string stored, message;
  };
  // An empty or unchanged pick does nothing, a path that is not a directory is refused with a
  // message, an existing folder is stored, and a missing one stores the fallback with a permission
  // message.
  const TCase cases[] = {
      {"", false, "/shown", ""},
      {"/shown", false, "/shown", ""},
      {"/tv", false, "/shown", "The path /tv is not a valid directory."},
      {writable, true, writable, ""},
      {missing, true, fallback,
       "You login as " + login + " .You don't have permission to write to directory:" + missing},
  };
  for (const TCase& c : cases) {
    const TFolderPick pick = AcceptPickedFolder(settings, kOutputFolderKey, c.picked, "/shown");
    EXPECT_EQ(pick.changed, c.changed) << c.picked;
    EXPECT_EQ(pick.message, c.message) << c.picked;
    EXPECT_EQ(settings.ReadString(kSettingsSection, kOutputFolderKey, ""), c.stored) << c.picked;
    if (c.changed) {
      EXPECT_EQ(pick.stored, c.stored);
    }
    // The setting is put back after each case so every pick starts from /shown.
    settings.WriteString(kSettingsSection, kOutputFolderKey, "/shown");
  }
}

}  // namespace
}  // namespace qiro
