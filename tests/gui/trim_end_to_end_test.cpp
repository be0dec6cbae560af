// The real program under an X server of its own: the trim dialog marks a part of a file with
// the mouse and the keyboard, and the batch converts just that part.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/global_object.h"
#include "app/settings_names.h"
#include "app/trim_marks.h"
#include "fixture_writer.h"
#include "program_session.h"
#include "temp_dir.h"

namespace qiro {
namespace {

namespace fs = std::filesystem;

TEST(EndToEnd, TheTrimDialogsMarksDecideWhatIsConverted) {
  fixture::TTempDir folder;
  const std::string data = folder.File("data");
  const std::string output = folder.File("out");
  ASSERT_TRUE(test::InstallDataFolder(data, [&](TGlobalObject& global) {
    fs::create_directories(output);
    global.Settings().WriteString(kSettingsSection, kOutputFolderKey, output);
  }));
  fixture::EnsureLibrariesLoaded();
  fixture::TFixtureSpec spec;
  spec.width = 160;
  spec.height = 120;
  spec.durationSeconds = 10.0;
  const std::string clip = folder.File("clip.mp4");
  fixture::WriteFixture(clip, spec);

  test::TProgramSession session(folder.Path(), data, {clip});
  const auto run = [&](const std::vector<std::string>& arguments) {
    return session.Run(arguments);
  };
  const auto sleep = [](int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  };
  const std::string id = session.MainWindow();

  // The dialog's window, once it is on the screen; empty while it is not.
  const auto findDialog = [&] {
    return session.ShownWindow(test::ExactWindowName(TrimCaption(clip)));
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
    test::WaitFor([&] { return !(dialog = findDialog()).empty(); }, std::chrono::seconds(10));
  }
  ASSERT_FALSE(dialog.empty()) << session.Log();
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
  ASSERT_TRUE(test::WaitFor([&] { return findDialog().empty(); }, std::chrono::seconds(10)));

  // The File menu's "&Start" converts the row.
  ASSERT_TRUE(session.StartAndWaitForTheEnd(std::chrono::seconds(90))) << session.Log();

  // From a quarter to three quarters of the 10 s: about 5 s from about 2.5 s. A seek shows the
  // key picture at or before its target, at most 12 pictures (one key interval) earlier.
  const fixture::TClipInfo converted = fixture::ReadClip(output + "/clip_(new).mp4");
  const fixture::TClipStream* video = test::VideoStreamOf(converted);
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

  EXPECT_EQ(session.ExitFromTheFileMenu(), 0) << session.Log();
}

}  // namespace
}  // namespace qiro
