#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/format_table.h"
#include "app/global_object.h"
#include "app/profile_install.h"
#include "cli/batch_runner.h"
#include "cli/convert_args.h"
#include "clip_reader.h"
#include "fixture_writer.h"
#include "media/file_util.h"
#include "media/probe.h"
#include "temp_dir.h"

namespace qiro {
namespace {

// Runs the converter with a fresh data folder and returns its output.
struct TRun {
  int status = 0;
  std::string out;
};

class HeadlessConverter : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::EnsureLibrariesLoaded();
    setenv("QIRO_DATA_DIR", folder_.File("data").c_str(), 1);
    setenv("HOME", folder_.Path().c_str(), 1);
  }

  TRun Run(const std::vector<std::string>& arguments) {
    const TConvertArgs args = ParseConvertArgs(arguments);
    std::FILE* out = std::tmpfile();
    TRun run;
    run.status = RunConvertBatch(args, out, stderr);
    std::rewind(out);
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, out) != nullptr)
      run.out += buffer;
    std::fclose(out);
    return run;
  }

  fixture::TTempDir folder_;
};

TEST_F(HeadlessConverter, DamagedInputsFailAndTheGoodOnesConvert) {
  fixture::TFixtureSpec spec;
  spec.durationSeconds = 1;
  const std::string good = folder_.File("good.mp4");
  fixture::WriteFixture(good, spec);
  const std::string text = folder_.File("notes.avi");
  std::ofstream(text) << "not a video\n";
  const std::string truncated = folder_.File("cut.mp4");
  std::filesystem::copy_file(good, truncated);
  std::filesystem::resize_file(truncated, std::filesystem::file_size(good) / 3);
  const std::string output = folder_.File("out");

  const TRun run = Run({"-o", output, text, good, truncated});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("FAILED " + text + ": "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("FAILED " + truncated + ": "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("OK " + good + " -> " + output + "/good_(new).mp4"), std::string::npos)
      << run.out;
  for (const auto& entry : std::filesystem::directory_iterator(output))
    EXPECT_GT(entry.file_size(), 0u) << entry.path();
}

TEST_F(HeadlessConverter, ArgumentsThatMakeNoSense) {
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{},
                                                    {"--zoom", "wide", "a.mp4"},
                                                    {"--crop", "1,2,3", "a.mp4"},
                                                    {"--param", "paraNothing=1", "a.mp4"},
                                                    {"--jobs", "0", "a.mp4"},
                                                    {"--bogus", "a.mp4"}}) {
    EXPECT_THROW(ParseConvertArgs(arguments), std::invalid_argument);
  }
  const TConvertArgs args =
      ParseConvertArgs({"-f", "500", "--trim", "1.5+2", "--crop", "8,4,8,4", "x.avi"});
  EXPECT_EQ(*args.formatCode, 500);
  EXPECT_EQ(*args.trimStart, 1500000);
  EXPECT_EQ(*args.trimLength, 2000000);
  EXPECT_EQ(*args.crop, (std::vector<int>{8, 4, 8, 4}));

  // "--" ends the options: a file may then begin with a dash or be named like an option.
  const TConvertArgs files = ParseConvertArgs({"-q", "--", "-clip.mp4", "--jobs", "--"});
  EXPECT_TRUE(files.quiet);
  EXPECT_EQ(files.files, (std::vector<std::string>{"-clip.mp4", "--jobs", "--"}));
  EXPECT_EQ(files.jobs, 1);
  EXPECT_THROW(ParseConvertArgs({"-q", "--"}), std::invalid_argument);
}

}  // namespace
}  // namespace qiro

namespace qiro {
namespace {

// Every format of the profile file converts a short clip with audio and video into a file
// that reads back with the container of its extension, its streams and the clip's length.
TEST_F(HeadlessConverter, EveryFormatConverts) {
  fixture::TFixtureSpec spec;
  spec.durationSeconds = 2;
  const std::string source = folder_.File("clip.mp4");
  fixture::WriteFixture(source, spec);
  for (const TFormatEntry& format : FormatEntries()) {
    SCOPED_TRACE(std::string(format.name));
    const std::string output = folder_.File("out" + std::to_string(format.code));
    const TRun run = Run({"-f", std::to_string(format.code), "-o", output, source});
    ASSERT_EQ(run.status, 0) << run.out;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(output))
      files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    TAVProbe probe;
    ASSERT_TRUE(probe.Open(files[0].string())) << probe.LastError();
    const bool audioOnly = format.code >= 500;
    EXPECT_EQ(probe.VideoStreamCount, audioOnly ? 0 : 1);
    EXPECT_EQ(probe.AudioStreamCount, 1);
    TFileStreamInfo info;
    ASSERT_TRUE(probe.GetFileStreamInfo(info));
    EXPECT_NEAR(double(info.Duration) / 1e6, 2.0, 0.35) << files[0];
    const std::string extension = files[0].extension().string().substr(1);
    const std::string container = probe.GetFormatName();
    const bool fits =
        container.find(extension) != std::string::npos ||
        (extension == "m4a" && container.find("mp4") != std::string::npos) ||
        (extension == "mpg" && container.find("mpeg") != std::string::npos) ||
        (extension == "wmv" && container == "asf") || (extension == "wma" && container == "asf") ||
        (extension == "aac" && container == "aac") || (extension == "ogg" && container == "ogg");
    EXPECT_TRUE(fits) << extension << " read as " << container;
  }
}

}  // namespace
}  // namespace qiro

namespace qiro {
namespace {

// What goes wrong with real files, through the batch that both programs share.
TEST_F(HeadlessConverter, TrimPastTheEndFailsAndLeavesNoFile) {
  fixture::TFixtureSpec spec;
  spec.durationSeconds = 3;
  const std::string source = folder_.File("three.mp4");
  fixture::WriteFixture(source, spec);
  const std::string output = folder_.File("out");
  const TRun run = Run({"-f", "402", "-o", output, "--trim", "100", source});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("FAILED " + source +
                         ": the trim start 100.0 s is past the end of the file (3.0 s)"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(std::filesystem::is_empty(output));
}

TEST_F(HeadlessConverter, AnAudioFormatOfAFileWithoutSoundFails) {
  fixture::TFixtureSpec spec;
  spec.durationSeconds = 1;
  spec.audioCodec.clear();
  const std::string source = folder_.File("silent.mp4");
  fixture::WriteFixture(source, spec);
  const std::string output = folder_.File("out");
  const TRun run = Run({"-f", "500", "-o", output, source});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("FAILED " + source + ": the file has no audio stream"), std::string::npos)
      << run.out;
  EXPECT_FALSE(std::filesystem::exists(output) && !std::filesystem::is_empty(output));
}

// A settings file without the chosen format's section (or with only some of its choices)
// converts as a fresh installation would: with the format's video and sound at its volume.
TEST_F(HeadlessConverter, ASettingsFileWithoutTheFormatsChoicesKeepsVideoAndSound) {
  fixture::TFixtureSpec spec;
  spec.durationSeconds = 1;
  const std::string source = folder_.File("clip.mp4");
  fixture::WriteFixture(source, spec);
  std::filesystem::create_directories(folder_.File("data"));
  const std::string output = folder_.File("out");
  std::ofstream(folder_.File("data/qirovidozadarorivivuvurod.ini"))
      << "[settings]\nFormatCode=402\nOutPutDir=" << output << "\n";
  const TRun run = Run({source});
  ASSERT_EQ(run.status, 0) << run.out;
  const fixture::TClipInfo clip = fixture::ReadClip(output + "/clip_(new).mp4");
  ASSERT_EQ(clip.streams.size(), 2u);
  EXPECT_EQ(clip.streams[0].type, AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(clip.streams[0].frameNumbers.size(), 25u);
  EXPECT_EQ(clip.streams[1].type, AVMEDIA_TYPE_AUDIO);
  EXPECT_NEAR(clip.streams[1].peak, 0.5, 0.1);  // the tone's own level
}

// A source whose header promises more than it holds converts what there is, with a warning.
TEST_F(HeadlessConverter, AnOutputShorterThanPromisedCarriesAWarning) {
  // The container's header tells 10 s; 40 % of the file holds about 4 s.
  fixture::TFixtureSpec spec;
  spec.videoCodec.clear();
  spec.durationSeconds = 10;
  const std::string source = folder_.File("cut.mka");
  fixture::WriteFixture(source, spec);
  std::filesystem::resize_file(source, std::filesystem::file_size(source) * 4 / 10);
  const std::string output = folder_.File("out");
  const TRun run = Run({"-f", "500", "-o", output, source});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("OK " + source + " -> " + output + "/cut_(new).mp3 (warning: output is "),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(" s, source promised 10.0 s)\n"), std::string::npos) << run.out;

  // A whole source gives none.
  const std::string whole = folder_.File("whole.mka");
  spec.durationSeconds = 3;
  fixture::WriteFixture(whole, spec);
  const TRun good = Run({"-f", "500", "-o", output, whole});
  EXPECT_NE(good.out.find("OK " + whole + " -> " + output + "/whole_(new).mp3\n"),
            std::string::npos)
      << good.out;
}

// The source's title and artist reach video and audio outputs, its container's brands do not.
TEST_F(HeadlessConverter, TagsSurviveTheConversion) {
  fixture::TFixtureSpec spec;
  spec.durationSeconds = 1;
  spec.metadata = {{"title", "Evening Song"}, {"artist", "The Testers"}};
  const std::string source = folder_.File("song.mp4");
  fixture::WriteFixture(source, spec);
  for (const char* code : {"402", "500", "502"}) {
    SCOPED_TRACE(code);
    const std::string output = folder_.File(std::string("out") + code);
    const TRun run = Run({"-f", code, "-o", output, source});
    ASSERT_EQ(run.status, 0) << run.out;
    const auto file = std::filesystem::directory_iterator(output)->path().string();
    const fixture::TClipInfo clip = fixture::ReadClip(file);
    EXPECT_EQ(clip.metadata.count("title") ? clip.metadata.at("title") : "", "Evening Song")
        << file;
    EXPECT_EQ(clip.metadata.count("artist") ? clip.metadata.at("artist") : "", "The Testers")
        << file;
    // The source container's own brands are no tags of the output: an MP3 would show them as
    // text tags (an MP4 output shows its own).
    if (std::string(code) == "500") {
      for (const char* key : {"major_brand", "minor_version", "compatible_brands"})
        EXPECT_EQ(clip.metadata.count(key), 0u) << key;
    }
  }
}

// A phone video recorded sideways converts upright at the size it is shown, its sides taken
// from the probe as the option builder sees them.
TEST_F(HeadlessConverter, RotatedVideoConvertsUpright) {
  fixture::TFixtureSpec spec;
  spec.durationSeconds = 0.4;
  spec.rotation = 90;  // a phone held upright
  spec.sideways = true;
  const std::string source = folder_.File("phone.mp4");
  fixture::WriteFixture(source, spec);
  const std::string output = folder_.File("out");
  const TRun run = Run({"-f", "402", "-o", output, "--param", "paraVideoSize=as source", "--param",
                        "paraVideoBitRate=3000", source});
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string file = output + "/phone_(new).mp4";
  const fixture::TClipInfo clip = fixture::ReadClip(file);
  ASSERT_FALSE(clip.streams.empty());
  EXPECT_EQ(clip.streams[0].width, 240);
  EXPECT_EQ(clip.streams[0].height, 320);
  EXPECT_EQ(clip.streams[0].frameNumbers.size(), 10u);
  for (std::size_t i = 0; i < clip.streams[0].frameNumbers.size(); ++i)
    EXPECT_EQ(clip.streams[0].frameNumbers[i], int(i));
  TAVProbe probe;
  ASSERT_TRUE(probe.Open(file));
  EXPECT_EQ(probe.GetInfoText().find("displaymatrix"), std::string::npos);
}

// A data folder that cannot be made: the built-in format profile converts, and the reason is
// given once.
TEST_F(HeadlessConverter, WithoutADataFolderTheBuiltInProfileConverts) {
  std::ofstream(folder_.File("blocker")) << "a file where the folder would go";
  setenv("QIRO_DATA_DIR", folder_.File("blocker/data").c_str(), 1);
  const TInstallResult install = InstallDefaultFiles(TGlobalObject());
  ASSERT_EQ(install.errors.size(), 2u);
  EXPECT_EQ(install.errors[0].rfind("Cannot create the folder ", 0), 0u) << install.errors[0];
  EXPECT_NE(install.errors[1].find("the built-in format profile is used"), std::string::npos);

  fixture::TFixtureSpec spec;
  spec.durationSeconds = 1;
  const std::string source = folder_.File("clip.mp4");
  fixture::WriteFixture(source, spec);
  const std::string output = folder_.File("out");
  const TRun run = Run({"-f", "402", "-o", output, source});
  ASSERT_EQ(run.status, 0) << run.out;
  const fixture::TClipInfo clip = fixture::ReadClip(output + "/clip_(new).mp4");
  ASSERT_EQ(clip.streams.size(), 2u);
  EXPECT_EQ(clip.streams[0].frameNumbers.size(), 25u);
  EXPECT_NEAR(clip.streams[1].peak, 0.5, 0.1);
}

}  // namespace
}  // namespace qiro
