// The real program under an X server of its own: files from the command line, the batch started
// from the keyboard, converted files checked by decoding them.
#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "app/global_object.h"
#include "app/profile_install.h"
#include "app/settings_names.h"
#include "app_test_support.h"
#include "clip_reader.h"
#include "fixture_writer.h"
#include "temp_dir.h"
#include "x_session.h"

namespace qiro {
namespace {

namespace fs = std::filesystem;

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

TEST(EndToEnd, FilesFromTheCommandLineAreConvertedByTheFileMenusStart) {
  fixture::TTempDir folder;
  const std::string data = folder.File("data");
  const std::string output = folder.File("out");
  {
    test::TScopedEnvironment environment("QIRO_DATA_DIR", data);
    TGlobalObject global;
    ASSERT_TRUE(InstallDefaultFiles(global).errors.empty());
    fs::create_directories(output);
    global.Settings().WriteString(kSettingsSection, kOutputFolderKey, output);
  }
  fixture::EnsureLibrariesLoaded();
  fixture::TFixtureSpec spec;
  spec.width = 160;
  spec.height = 120;
  spec.durationSeconds = 1.0;
  const std::string first = folder.File("first.mp4");
  const std::string second = folder.File("second.mkv");
  fixture::WriteFixture(first, spec);
  fixture::WriteFixture(second, spec);

  // The end of the batch opens the output folder: a stand-in for the desktop's opener says when.
  const std::string bin = folder.File("bin");
  fs::create_directories(bin);
  const std::string opened = folder.File("opened");
  test::WriteText(bin + "/xdg-open", "#!/bin/sh\necho \"$1\" > '" + opened + ".part' && mv '" +
                                         opened + ".part' '" + opened + "'\n");
  fs::permissions(bin + "/xdg-open", fs::perms::owner_all);

  test::TXvfb server;
  const std::map<std::string, std::string> environment = {
      {"DISPLAY", server.Display()},
      {"WAYLAND_DISPLAY", ""},
      {"QT_QPA_PLATFORM", ""},
      {"QIRO_DATA_DIR", data},
      {"PATH", bin + ":" + std::string(getenv("PATH"))},
  };
  test::TChildProcess program({QIRO_GUI_PROGRAM, first, second}, environment,
                              folder.File("program.log"));
  const std::string window = test::RunProgram(
      {"xdotool", "search", "--sync", "--onlyvisible", "--name", "Qiro Vidoz"}, environment);
  ASSERT_FALSE(window.empty());
  const std::string id = window.substr(0, window.find('\n'));
  test::RunProgram({"xdotool", "windowfocus", "--sync", id}, environment);
  test::RunProgram({"xdotool", "key", "alt+f"}, environment);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  test::RunProgram({"xdotool", "key", "s"}, environment);

  ASSERT_TRUE(WaitFor([&] { return fs::exists(opened); }, std::chrono::seconds(90)))
      << test::FileText(folder.File("program.log"));
  EXPECT_EQ(test::FileText(opened), "file://" + output + "\n");
  for (const char* name : {"first_(new).mp4", "second_(new).mp4"}) {
    const fixture::TClipInfo clip = fixture::ReadClip(output + "/" + name);
    EXPECT_NEAR(clip.durationSeconds, 1.0, 0.15) << name;
    const fixture::TClipStream* video = nullptr;
    for (const fixture::TClipStream& stream : clip.streams) {
      if (stream.type == AVMEDIA_TYPE_VIDEO)
        video = &stream;
    }
    ASSERT_NE(video, nullptr) << name;
    // The source's pictures, in order, from the first to the last.
    ASSERT_FALSE(video->frameNumbers.empty()) << name;
    EXPECT_EQ(video->frameNumbers.front(), 0) << name;
    EXPECT_GE(video->frameNumbers.back(), 23) << name;
    EXPECT_TRUE(std::is_sorted(video->frameNumbers.begin(), video->frameNumbers.end())) << name;
  }

  // Exit from the keyboard too: the File menu's "&Exit", then Yes to the question.
  test::RunProgram({"xdotool", "windowfocus", "--sync", id}, environment);
  test::RunProgram({"xdotool", "key", "alt+f"}, environment);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  test::RunProgram({"xdotool", "key", "e"}, environment);
  const std::string question = test::RunProgram(
      {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Warning$"}, environment);
  test::RunProgram({"xdotool", "windowfocus", "--sync", question.substr(0, question.find('\n'))},
                   environment);
  test::RunProgram({"xdotool", "key", "Return"}, environment);
  EXPECT_EQ(program.Wait(std::chrono::seconds(20)), 0);
}

// The crop dialog on a letterboxed and pillarboxed file: Auto finds the bars, OK keeps them as
// the row's crop, and the converted file holds the picture inside them.
TEST(EndToEnd, TheCropDialogsAutoCropIsWhatTheConversionCuts) {
  fixture::TTempDir folder;
  const std::string data = folder.File("data");
  const std::string output = folder.File("out");
  {
    test::TScopedEnvironment environment("QIRO_DATA_DIR", data);
    TGlobalObject global;
    ASSERT_TRUE(InstallDefaultFiles(global).errors.empty());
    fs::create_directories(output);
    global.Settings().WriteString(kSettingsSection, kOutputFolderKey, output);
    // The picture inside the bars, stretched to nothing but its own size.
    global.Settings().WriteString(FormatSectionName(1), "paraVideoSize", "256x192");
    global.Settings().WriteString(FormatSectionName(1), kZoomKey, "full");
  }
  fixture::EnsureLibrariesLoaded();
  fixture::TFixtureSpec spec;
  spec.durationSeconds = 2.0;  // 320 x 240
  spec.bars = {24, 24, 32, 32};
  const std::string clip = folder.File("bars.mp4");
  fixture::WriteFixture(clip, spec);

  const std::string bin = folder.File("bin");
  fs::create_directories(bin);
  const std::string opened = folder.File("opened");
  test::WriteText(bin + "/xdg-open", "#!/bin/sh\necho \"$1\" > '" + opened + ".part' && mv '" +
                                         opened + ".part' '" + opened + "'\n");
  fs::permissions(bin + "/xdg-open", fs::perms::owner_all);

  test::TXvfb server;
  const std::map<std::string, std::string> environment = {
      {"DISPLAY", server.Display()}, {"WAYLAND_DISPLAY", ""},
      {"QT_QPA_PLATFORM", ""},       {"QIRO_DATA_DIR", data},
      {"SDL_AUDIODRIVER", "dummy"},  {"PATH", bin + ":" + std::string(getenv("PATH"))},
  };
  test::TChildProcess program({QIRO_GUI_PROGRAM, clip}, environment, folder.File("program.log"));
  const std::string window = test::RunProgram(
      {"xdotool", "search", "--sync", "--onlyvisible", "--name", "Qiro Vidoz"}, environment);
  ASSERT_FALSE(window.empty());
  const std::string id = window.substr(0, window.find('\n'));
  test::RunProgram({"xdotool", "windowfocus", "--sync", id}, environment);
  // A right click on the row selects it and opens the list's pop-up; "c" is its "&Crop".
  std::this_thread::sleep_for(std::chrono::seconds(1));
  test::RunProgram({"xdotool", "mousemove", "--window", id, "150", "111", "click", "3"},
                   environment);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  test::RunProgram({"xdotool", "key", "c"}, environment);
  const std::string crop = test::RunProgram(
      {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Crop$"}, environment);
  const std::string cropId = crop.substr(0, crop.find('\n'));
  test::RunProgram({"xdotool", "windowfocus", "--sync", cropId}, environment);
  // "&Auto", a moment for it to look at the file, then Enter for OK.
  test::RunProgram({"xdotool", "key", "alt+a"}, environment);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  test::RunProgram({"xdotool", "key", "Return"}, environment);
  const auto cropShown = [&] {
    try {  // the search fails when it finds nothing
      return !test::RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^Crop$"},
                               environment)
                  .empty();
    } catch (const std::runtime_error&) {
      return false;
    }
  };
  ASSERT_TRUE(WaitFor([&] { return !cropShown(); }, std::chrono::seconds(10)));

  test::RunProgram({"xdotool", "windowfocus", "--sync", id}, environment);
  test::RunProgram({"xdotool", "key", "alt+f"}, environment);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  test::RunProgram({"xdotool", "key", "s"}, environment);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(opened); }, std::chrono::seconds(90)))
      << test::FileText(folder.File("program.log"));

  const fixture::TClipInfo converted = fixture::ReadClip(output + "/bars_(new).mp4");
  const fixture::TClipStream* video = nullptr;
  for (const fixture::TClipStream& stream : converted.streams) {
    if (stream.type == AVMEDIA_TYPE_VIDEO)
      video = &stream;
  }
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

  test::RunProgram({"xdotool", "windowfocus", "--sync", id}, environment);
  test::RunProgram({"xdotool", "key", "alt+f"}, environment);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  test::RunProgram({"xdotool", "key", "e"}, environment);
  const std::string question = test::RunProgram(
      {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Warning$"}, environment);
  test::RunProgram({"xdotool", "windowfocus", "--sync", question.substr(0, question.find('\n'))},
                   environment);
  test::RunProgram({"xdotool", "key", "Return"}, environment);
  EXPECT_EQ(program.Wait(std::chrono::seconds(20)), 0)
      << test::FileText(folder.File("program.log"));
}

// The preview panel plays a file for a second; the capture button saves what it shows.
TEST(EndToEnd, ThePreviewPlaysAndCapturesThePictureOnTheScreen) {
  fixture::TTempDir folder;
  const std::string data = folder.File("data");
  const std::string snaps = folder.File("snaps");
  {
    test::TScopedEnvironment environment("QIRO_DATA_DIR", data);
    TGlobalObject global;
    ASSERT_TRUE(InstallDefaultFiles(global).errors.empty());
    fs::create_directories(snaps);
    fs::create_directories(folder.File("out"));
    global.Settings().WriteString(kSettingsSection, kOutputFolderKey, folder.File("out"));
    global.Settings().WriteString(kSettingsSection, kSnapshotFolderKey, snaps);
  }
  fixture::EnsureLibrariesLoaded();
  fixture::TFixtureSpec spec;
  spec.durationSeconds = 4.0;  // 320 x 240
  const std::string clip = folder.File("clip.mp4");
  fixture::WriteFixture(clip, spec);

  // The capture opens the snapshot folder: a stand-in for the desktop's opener says when.
  const std::string bin = folder.File("bin");
  fs::create_directories(bin);
  const std::string opened = folder.File("opened");
  test::WriteText(bin + "/xdg-open", "#!/bin/sh\necho \"$1\" > '" + opened + ".part' && mv '" +
                                         opened + ".part' '" + opened + "'\n");
  fs::permissions(bin + "/xdg-open", fs::perms::owner_all);

  test::TXvfb server;
  const std::map<std::string, std::string> environment = {
      {"DISPLAY", server.Display()},
      {"WAYLAND_DISPLAY", ""},
      {"QT_QPA_PLATFORM", ""},
      {"QIRO_DATA_DIR", data},
      {"SDL_AUDIODRIVER", "dummy"},  // the picture is what is looked at
      {"PATH", bin + ":" + std::string(getenv("PATH"))},
  };
  test::TChildProcess program({QIRO_GUI_PROGRAM, clip}, environment, folder.File("program.log"));
  const std::string window = test::RunProgram(
      {"xdotool", "search", "--sync", "--onlyvisible", "--name", "Qiro Vidoz"}, environment);
  ASSERT_FALSE(window.empty());
  const std::string id = window.substr(0, window.find('\n'));
  test::RunProgram({"xdotool", "windowfocus", "--sync", id}, environment);
  // Enter on the list previews its row; a second later the capture button (three tabs on,
  // past the pause and stop buttons) saves the picture.
  test::RunProgram({"xdotool", "key", "Return"}, environment);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  test::RunProgram({"xdotool", "key", "Tab", "Tab", "Tab", "space"}, environment);

  ASSERT_TRUE(WaitFor([&] { return fs::exists(opened); }, std::chrono::seconds(30)))
      << test::FileText(folder.File("program.log"));
  EXPECT_EQ(test::FileText(opened), "file://" + snaps + "/\n");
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
  test::RunProgram({"xdotool", "windowfocus", "--sync", id}, environment);
  test::RunProgram({"xdotool", "key", "alt+f"}, environment);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  test::RunProgram({"xdotool", "key", "e"}, environment);
  const std::string question = test::RunProgram(
      {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Warning$"}, environment);
  test::RunProgram({"xdotool", "windowfocus", "--sync", question.substr(0, question.find('\n'))},
                   environment);
  test::RunProgram({"xdotool", "key", "Return"}, environment);
  EXPECT_EQ(program.Wait(std::chrono::seconds(20)), 0)
      << test::FileText(folder.File("program.log"));
}

// A logout or `kill` ends the program in order, also while the player (which would take the
// signal for itself) is playing.
TEST(EndToEnd, TerminationSignalEndsTheProgramWhilePreviewing) {
  fixture::TTempDir folder;
  const std::string data = folder.File("data");
  {
    test::TScopedEnvironment environment("QIRO_DATA_DIR", data);
    TGlobalObject global;
    ASSERT_TRUE(InstallDefaultFiles(global).errors.empty());
  }
  fixture::EnsureLibrariesLoaded();
  fixture::TFixtureSpec spec;
  spec.durationSeconds = 10.0;
  const std::string clip = folder.File("clip.mp4");
  fixture::WriteFixture(clip, spec);

  test::TXvfb server;
  const std::map<std::string, std::string> environment = {
      {"DISPLAY", server.Display()}, {"WAYLAND_DISPLAY", ""},      {"QT_QPA_PLATFORM", ""},
      {"QIRO_DATA_DIR", data},       {"SDL_AUDIODRIVER", "dummy"},
  };
  test::TChildProcess program({QIRO_GUI_PROGRAM, clip}, environment, folder.File("program.log"));
  const std::string window = test::RunProgram(
      {"xdotool", "search", "--sync", "--onlyvisible", "--name", "Qiro Vidoz"}, environment);
  ASSERT_FALSE(window.empty());
  test::RunProgram({"xdotool", "windowfocus", "--sync", window.substr(0, window.find('\n'))},
                   environment);
  test::RunProgram({"xdotool", "key", "Return"}, environment);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  kill(program.Pid(), SIGTERM);
  EXPECT_EQ(program.Wait(std::chrono::seconds(20)), 0)
      << test::FileText(folder.File("program.log"));
}

}  // namespace
}  // namespace qiro
