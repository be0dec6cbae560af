// The real program under an X server of its own: files from the command line, the batch started
// from the keyboard, converted files checked by decoding them.
#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/global_object.h"
#include "app/settings_names.h"
#include "fixture_writer.h"
#include "program_session.h"
#include "temp_dir.h"

namespace qiro {
namespace {

namespace fs = std::filesystem;

// The settings with the output folder `output`.
std::function<void(TGlobalObject&)> OutputTo(const std::string& output) {
  return [output](TGlobalObject& global) {
    fs::create_directories(output);
    global.Settings().WriteString(kSettingsSection, kOutputFolderKey, output);
  };
}

TEST(EndToEnd, FilesFromTheCommandLineAreConvertedByTheFileMenusStart) {
  fixture::TTempDir folder;
  const std::string data = folder.File("data");
  const std::string output = folder.File("out");
  ASSERT_TRUE(test::InstallDataFolder(data, OutputTo(output)));
  fixture::EnsureLibrariesLoaded();
  fixture::TFixtureSpec spec;
  spec.width = 160;
  spec.height = 120;
  spec.durationSeconds = 1.0;
  const std::string first = folder.File("first.mp4");
  const std::string second = folder.File("second.mkv");
  fixture::WriteFixture(first, spec);
  fixture::WriteFixture(second, spec);

  test::TProgramSession session(folder.Path(), data, {first, second});
  // The end of the batch opens the output folder.
  ASSERT_TRUE(session.StartAndWaitForTheEnd(std::chrono::seconds(90))) << session.Log();
  EXPECT_EQ(session.Opened(), "file://" + output + "\n");
  for (const char* name : {"first_(new).mp4", "second_(new).mp4"}) {
    const fixture::TClipInfo clip = fixture::ReadClip(output + "/" + name);
    EXPECT_NEAR(clip.durationSeconds, 1.0, 0.15) << name;
    const fixture::TClipStream* video = test::VideoStreamOf(clip);
    ASSERT_NE(video, nullptr) << name;
    // The source's pictures, in order, from the first to the last.
    ASSERT_FALSE(video->frameNumbers.empty()) << name;
    EXPECT_EQ(video->frameNumbers.front(), 0) << name;
    EXPECT_GE(video->frameNumbers.back(), 23) << name;
    EXPECT_TRUE(std::is_sorted(video->frameNumbers.begin(), video->frameNumbers.end())) << name;
  }

  // Exit from the keyboard too: the File menu's "&Exit", then Yes to the question.
  EXPECT_EQ(session.ExitFromTheFileMenu(), 0);
}

// The crop dialog on a letterboxed and pillarboxed file: Auto finds the bars, OK keeps them as
// the row's crop, and the converted file holds the picture inside them.
TEST(EndToEnd, TheCropDialogsAutoCropIsWhatTheConversionCuts) {
  fixture::TTempDir folder;
  const std::string data = folder.File("data");
  const std::string output = folder.File("out");
  ASSERT_TRUE(test::InstallDataFolder(data, [&](TGlobalObject& global) {
    OutputTo(output)(global);
    // The picture inside the bars, stretched to nothing but its own size.
    global.Settings().WriteString(FormatSectionName(1), "paraVideoSize", "256x192");
    global.Settings().WriteString(FormatSectionName(1), kZoomKey, "full");
  }));
  fixture::EnsureLibrariesLoaded();
  fixture::TFixtureSpec spec;
  spec.durationSeconds = 2.0;  // 320 x 240
  spec.bars = {24, 24, 32, 32};
  const std::string clip = folder.File("bars.mp4");
  fixture::WriteFixture(clip, spec);

  test::TProgramSession session(folder.Path(), data, {clip});
  session.Focus(session.MainWindow());
  // A right click on the row selects it and opens the list's pop-up; "c" is its "&Crop".
  std::this_thread::sleep_for(std::chrono::seconds(1));
  session.Run(
      {"xdotool", "mousemove", "--window", session.MainWindow(), "150", "111", "click", "3"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  session.Run({"xdotool", "key", "c"});
  session.Focus(session.Window("^Crop$"));
  // "&Auto", a moment for it to look at the file, then Enter for OK.
  session.Run({"xdotool", "key", "alt+a"});
  std::this_thread::sleep_for(std::chrono::seconds(2));
  session.Run({"xdotool", "key", "Return"});
  ASSERT_TRUE(test::WaitFor([&] { return session.ShownWindow("^Crop$").empty(); },
                            std::chrono::seconds(10)));

  ASSERT_TRUE(session.StartAndWaitForTheEnd(std::chrono::seconds(90))) << session.Log();
  const fixture::TClipInfo converted = fixture::ReadClip(output + "/bars_(new).mp4");
  const fixture::TClipStream* video = test::VideoStreamOf(converted);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->width, 256);
  EXPECT_EQ(video->height, 192);
  EXPECT_NEAR(converted.durationSeconds, 2.0, 0.2);
  // No black left at any edge, and the band that spans the picture between the bars spans the
  // whole output: every frame number reads, in order.
  ASSERT_FALSE(video->frameNumbers.empty());
  EXPECT_EQ(video->frameNumbers.front(), 0);
  EXPECT_GE(video->frameNumbers.back(), 45);
  EXPECT_TRUE(std::is_sorted(video->frameNumbers.begin(), video->frameNumbers.end()));
  for (const double edge : video->edgeBrightness)
    EXPECT_GT(edge, 30);

  EXPECT_EQ(session.ExitFromTheFileMenu(), 0) << session.Log();
}

// The preview panel plays a file for a second; the capture button saves what it shows.
TEST(EndToEnd, ThePreviewPlaysAndCapturesThePictureOnTheScreen) {
  fixture::TTempDir folder;
  const std::string data = folder.File("data");
  const std::string snaps = folder.File("snaps");
  ASSERT_TRUE(test::InstallDataFolder(data, [&](TGlobalObject& global) {
    OutputTo(folder.File("out"))(global);
    fs::create_directories(snaps);
    global.Settings().WriteString(kSettingsSection, kSnapshotFolderKey, snaps);
  }));
  fixture::EnsureLibrariesLoaded();
  fixture::TFixtureSpec spec;
  spec.durationSeconds = 4.0;  // 320 x 240
  const std::string clip = folder.File("clip.mp4");
  fixture::WriteFixture(clip, spec);

  test::TProgramSession session(folder.Path(), data, {clip});
  session.Focus(session.MainWindow());
  // Enter on the list previews its row; a second later the capture button (three tabs on,
  // past the pause and stop buttons) saves the picture.
  session.Run({"xdotool", "key", "Return"});
  std::this_thread::sleep_for(std::chrono::seconds(1));
  session.Run({"xdotool", "key", "Tab", "Tab", "Tab", "space"});

  // The capture opens the snapshot folder.
  ASSERT_TRUE(session.WaitUntilOpened(std::chrono::seconds(30))) << session.Log();
  EXPECT_EQ(session.Opened(), "file://" + snaps + "/\n");
  const fixture::TClipInfo full = fixture::ReadClip(snaps + "/Snapshot_full.bmp");
  ASSERT_EQ(full.streams.size(), 1u);
  EXPECT_EQ(full.streams[0].width, 320);
  EXPECT_EQ(full.streams[0].height, 240);
  ASSERT_EQ(full.streams[0].frameNumbers.size(), 1u);
  // About a second of 25 pictures a second had played.
  EXPECT_GE(full.streams[0].frameNumbers[0], 15);
  EXPECT_LE(full.streams[0].frameNumbers[0], 60);
  EXPECT_GT(full.streams[0].brightness[0], 40);
  const fixture::TClipInfo small = fixture::ReadClip(snaps + "/Snapshot_small.jpg");
  ASSERT_EQ(small.streams.size(), 1u);
  EXPECT_EQ(small.streams[0].width, 256);
  EXPECT_EQ(small.streams[0].height, 183);
  ASSERT_EQ(small.streams[0].brightness.size(), 1u);
  EXPECT_NEAR(small.streams[0].brightness[0], full.streams[0].brightness[0], 12);

  // The program ends normally with the preview open.
  EXPECT_EQ(session.ExitFromTheFileMenu(), 0) << session.Log();
}

// A logout or `kill` ends the program in order, also while the player (which would take the
// signal for itself) is playing.
TEST(EndToEnd, TerminationSignalEndsTheProgramWhilePreviewing) {
  fixture::TTempDir folder;
  const std::string data = folder.File("data");
  ASSERT_TRUE(test::InstallDataFolder(data));
  fixture::EnsureLibrariesLoaded();
  fixture::TFixtureSpec spec;
  spec.durationSeconds = 10.0;
  const std::string clip = folder.File("clip.mp4");
  fixture::WriteFixture(clip, spec);

  test::TProgramSession session(folder.Path(), data, {clip});
  session.Focus(session.MainWindow());
  session.Run({"xdotool", "key", "Return"});
  std::this_thread::sleep_for(std::chrono::seconds(1));
  kill(session.Program().Pid(), SIGTERM);
  EXPECT_EQ(session.Program().Wait(std::chrono::seconds(20)), 0) << session.Log();
}

}  // namespace
}  // namespace qiro
