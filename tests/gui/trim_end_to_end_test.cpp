// The real program under an X server of its own: the trim dialog marks a part of a file with
// the mouse and the keyboard, and the batch converts just that part.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string_view>
#include <thread>

#include "app/global_object.h"
#include "app/profile_install.h"
#include "app/settings_names.h"
#include "app/trim_marks.h"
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

// A window name as a pattern that matches just that name.
std::string ExactName(const std::string& name) {
  std::string pattern = "^";
  for (const char c : name) {
    if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos)
      pattern += '\\';
    pattern += c;
  }
  return pattern + "$";
}

TEST(EndToEnd, TheTrimDialogsMarksDecideWhatIsConverted) {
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
  spec.durationSeconds = 10.0;
  const std::string clip = folder.File("clip.mp4");
  fixture::WriteFixture(clip, spec);

  // The end of the batch opens the output folder: a stand-in for the desktop's opener says when.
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
  const auto run = [&](const std::vector<std::string>& arguments) {
    return test::RunProgram(arguments, environment);
  };
  const auto sleep = [](int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  };
  test::TChildProcess program({QIRO_GUI_PROGRAM, clip}, environment, folder.File("program.log"));
  const std::string window =
      run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "Qiro Vidoz"});
  ASSERT_FALSE(window.empty());
  const std::string id = window.substr(0, window.find('\n'));

  // The dialog's window, once it is on the screen; empty while it is not.
  const auto findDialog = [&]() -> std::string {
    try {
      const std::string found =
          run({"xdotool", "search", "--onlyvisible", "--name", ExactName(TrimCaption(clip))});
      return found.substr(0, found.find('\n'));
    } catch (const std::runtime_error&) {  // xdotool fails when it finds no window
      return {};
    }
  };
  // The row selected from the keyboard, then the list's pop-up menu and its "&Trim". A busy
  // machine may take the letter before the menu is up: then the menu is closed and asked again.
  std::string dialog;
  for (int attempt = 0; attempt < 3 && dialog.empty(); ++attempt) {
    run({"xdotool", "windowfocus", "--sync", id});
    run({"xdotool", "key", "Escape", "ctrl+a"});
    sleep(300);
    run({"xdotool", "key", "Menu"});
    sleep(500);
    run({"xdotool", "key", "t"});
    WaitFor([&] { return !(dialog = findDialog()).empty(); }, std::chrono::seconds(10));
  }
  ASSERT_FALSE(dialog.empty()) << test::FileText(folder.File("program.log"));
  run({"xdotool", "windowfocus", "--sync", dialog});

  // The dialog's pieces as it lays them out: the position bar right under the 564-pixel-wide
  // preview, the pause button under the bar's left end.
  const int barLeft = 17;
  const int barWidth = 564;
  const int barMiddle = 12 + 275 + 6 + 8;
  const auto click = [&](int x, int y) {
    run({"xdotool", "mousemove", "--window", dialog, std::to_string(x), std::to_string(y), "click",
         "1"});
  };
  const auto clickBar = [&](double fraction) {
    click(barLeft + int(barWidth * fraction), barMiddle);
  };
  sleep(500);
  click(barLeft + 38, barMiddle + 25);  // pause
  sleep(500);
  // Paused at a quarter, "Set Start"; at three quarters, "Set End"; then OK.
  clickBar(0.25);
  sleep(2000);
  // A mnemonic clicks its button a moment later: the bar waits for it.
  run({"xdotool", "key", "alt+s"});
  sleep(500);
  clickBar(0.75);
  sleep(2000);
  run({"xdotool", "key", "alt+e"});
  sleep(500);
  run({"xdotool", "key", "Return"});
  ASSERT_TRUE(WaitFor([&] { return findDialog().empty(); }, std::chrono::seconds(10)));

  // The File menu's "&Start" converts the row.
  run({"xdotool", "windowfocus", "--sync", id});
  run({"xdotool", "key", "alt+f"});
  sleep(300);
  run({"xdotool", "key", "s"});
  ASSERT_TRUE(WaitFor([&] { return fs::exists(opened); }, std::chrono::seconds(90)))
      << test::FileText(folder.File("program.log"));

  // From a quarter to three quarters of the 10 s: about 5 s from about 2.5 s. A seek shows the
  // key picture at or before its target, at most 12 pictures (one key interval) earlier.
  const fixture::TClipInfo converted = fixture::ReadClip(output + "/clip_(new).mp4");
  const fixture::TClipStream* video = nullptr;
  for (const fixture::TClipStream& stream : converted.streams) {
    if (stream.type == AVMEDIA_TYPE_VIDEO)
      video = &stream;
  }
  ASSERT_NE(video, nullptr);
  ASSERT_FALSE(video->frameNumbers.empty());
  const int first = video->frameNumbers.front();
  const int last = video->frameNumbers.back();
  EXPECT_NEAR(first, 62, 13);
  EXPECT_NEAR(last, 187, 13);
  EXPECT_NEAR(converted.durationSeconds, 5.0, 0.7);
  // The output holds the marked pictures, in order, and lasts as long as they do.
  EXPECT_TRUE(std::is_sorted(video->frameNumbers.begin(), video->frameNumbers.end()));
  EXPECT_NEAR(converted.durationSeconds, (last - first + 1) / 25.0, 0.15);

  run({"xdotool", "windowfocus", "--sync", id});
  run({"xdotool", "key", "alt+f"});
  sleep(300);
  run({"xdotool", "key", "e"});
  const std::string question =
      run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Warning$"});
  run({"xdotool", "windowfocus", "--sync", question.substr(0, question.find('\n'))});
  run({"xdotool", "key", "Return"});
  EXPECT_EQ(program.Wait(std::chrono::seconds(20)), 0)
      << test::FileText(folder.File("program.log"));
}

}  // namespace
}  // namespace qiro
