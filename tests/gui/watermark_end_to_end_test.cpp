// The real program under an X server of its own: a text and a picture placed and timed in the
// watermark editor from the keyboard, then the file converted, and both found in the output's
// frames inside their windows, where the editor put them, and nowhere else.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/global_object.h"
#include "app/settings_names.h"
#include "fixture_writer.h"
#include "picture_test_support.h"
#include "program_session.h"
#include "temp_dir.h"

namespace qiro {
namespace {

namespace fs = std::filesystem;

struct TBox {
  int left, top, right, bottom;  // right and bottom excluded
};

// Pixels of a colour the fixture's pictures never have, counted in a box.
int Count(const TBitmap24& picture, TBox box, bool (*is)(const std::uint8_t* bgr)) {
  int count = 0;
  for (int y = std::max(box.top, 0); y < std::min(box.bottom, picture.Height()); ++y) {
    for (int x = std::max(box.left, 0); x < std::min(box.right, picture.Width()); ++x)
      count += is(picture.ScanLine(y) + x * 3) ? 1 : 0;
  }
  return count;
}

bool PureBlue(const std::uint8_t* p) {
  return p[0] > 200 && p[1] < 60 && p[2] < 60;
}
bool PureRed(const std::uint8_t* p) {
  return p[2] > 200 && p[1] < 60 && p[0] < 60;
}
bool NearGreen(const std::uint8_t* p) {  // 0x008000
  return p[0] < 40 && p[1] > 100 && p[1] < 156 && p[2] < 40;
}

enum TWhere { wInside, wOutside, wEdge };
// Inside [start, end + 1) seconds clearly, outside clearly, or near an edge.
TWhere WhereIn(double seconds, int start, int end) {
  if (seconds > start + 0.15 && seconds < end + 1 - 0.15)
    return wInside;
  if (seconds < start - 0.15 || seconds > end + 1 + 0.15)
    return wOutside;
  return wEdge;
}

// Keys typed with a short delay and a pause after each step, for the dialog to follow.
class Keyboard {
 public:
  explicit Keyboard(const test::TProgramSession& session) : session_(session) {}

  std::string Window(const std::string& name) { return session_.Window(name); }
  void Focus(const std::string& window) {
    session_.Focus(window);
    Pause();
  }
  void Keys(const std::vector<std::string>& keys, int times = 1) {
    std::vector<std::string> arguments = {"xdotool", "key", "--delay", "40"};
    for (int i = 0; i < times; ++i)
      arguments.insert(arguments.end(), keys.begin(), keys.end());
    session_.Run(arguments);
    Pause();
  }
  void Type(const std::string& text) {
    session_.Run({"xdotool", "type", "--delay", "40", text});
    Pause();
  }
  static void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

 private:
  const test::TProgramSession& session_;
};

TEST(EndToEnd, WatermarksPlacedInTheEditorShowInTheConvertedFrames) {
  fixture::TTempDir folder;
  const std::string data = folder.File("data");
  const std::string output = folder.File("out");
  ASSERT_TRUE(test::InstallDataFolder(data, [&](TGlobalObject& global) {
    fs::create_directories(output);
    global.Settings().WriteString(kSettingsSection, kOutputFolderKey, output);
  }));
  fixture::EnsureLibrariesLoaded();
  fixture::TFixtureSpec spec;
  spec.durationSeconds = 5.0;  // 320 x 240
  const std::string clip = folder.File("clip.mp4");
  fixture::WriteFixture(clip, spec);
  const std::string logo = folder.File("logo.bmp");
  QImage red(40, 30, QImage::Format_RGB888);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString(logo)));

  test::TProgramSession session(folder.Path(), data, {clip});
  Keyboard keyboard(session);
  const std::string main = session.MainWindow();
  keyboard.Focus(main);
  // The row selected, then Edit > "&Video Effect && Water Mark".
  keyboard.Keys({"ctrl+a"});
  keyboard.Keys({"alt+d"});
  keyboard.Keys({"v"});
  const std::string editor = keyboard.Window("^Water Mark");
  keyboard.Focus(editor);

  // A text, edited in place, given its green background, put at (20, 20), fully opaque, shown
  // from second 1 to second 2. The keys follow the dialog's tab chain from the list.
  keyboard.Keys({"ctrl+t"});
  keyboard.Type("QIRO");
  keyboard.Keys({"Return"});
  keyboard.Keys({"Tab"}, 14);  // to "Background color"
  keyboard.Keys({"space", "Tab", "Tab"});
  keyboard.Keys({"Home", "Page_Up", "Page_Up", "Tab"});  // horizontal position 20
  keyboard.Keys({"Home", "Page_Up", "Page_Up", "Tab"});  // vertical position 20
  keyboard.Keys({"End", "Tab", "Tab"});                  // transparency 255
  keyboard.Keys({"space", "Tab"});                       // start 1
  keyboard.Keys({"space"}, 3);                           // end 5 - 3

  // A picture, centred on the 320 x 240 frame at (140, 105), fully opaque, seconds 3 to 4.
  keyboard.Keys({"ctrl+i"});
  keyboard.Focus(keyboard.Window("^Open$"));
  keyboard.Type(logo);
  keyboard.Keys({"Return"});
  keyboard.Focus(editor);
  keyboard.Keys({"shift+Tab"}, 3);  // back from the end's arrow to the transparency
  keyboard.Keys({"End", "Tab", "Tab"});
  keyboard.Keys({"space"}, 3);      // start 3
  keyboard.Keys({"Tab", "space"});  // end 4
  keyboard.Keys({"alt+o"});

  ASSERT_TRUE(session.StartAndWaitForTheEnd(std::chrono::seconds(90))) << session.Log();

  std::string converted;
  for (const fs::directory_entry& entry : fs::directory_iterator(output))
    converted = entry.path().string();
  ASSERT_FALSE(converted.empty());
  const TBox text{20, 20, 110, 70};  // the box holds "QIRO" at 26 points
  int textShown = 0, pictureShown = 0, frames = 0;
  test::ForEachPictureBgr(converted, [&](double seconds, const TBitmap24& frame) {
    SCOPED_TRACE("frame at " + std::to_string(seconds) + " s");
    EXPECT_EQ(frame.Width(), 320);
    EXPECT_EQ(frame.Height(), 240);
    ++frames;
    // Blue glyphs on green, the box's corner at (20, 20): its top rows are its background.
    // The moving pattern of the pictures has a few such pixels of its own now and then.
    const int glyphs = Count(frame, text, PureBlue);
    switch (WhereIn(seconds, 1, 2)) {
      case wInside:
        EXPECT_GT(glyphs, 300);
        EXPECT_GE(Count(frame, {21, 21, 60, 25}, NearGreen), 39 * 4 * 95 / 100);
        EXPECT_LT(Count(frame, {14, 21, 19, 25}, NearGreen), 5 * 4 / 2);   // left of it
        EXPECT_LT(Count(frame, {21, 14, 60, 19}, NearGreen), 39 * 5 / 2);  // above it
        ++textShown;
        break;
      case wOutside:
        EXPECT_LT(glyphs, 100);
        break;
      case wEdge:
        break;
    }

    const int covered = Count(frame, {142, 107, 178, 133}, PureRed);
    switch (WhereIn(seconds, 3, 4)) {
      case wInside:
        EXPECT_GT(covered, 36 * 26 * 95 / 100);
        ++pictureShown;
        break;
      case wOutside:
        EXPECT_EQ(covered, 0);
        break;
      case wEdge:
        break;
    }
    // The picture covers its rectangle and stops at its edges (the pattern may have a red
    // pixel of its own here and there).
    EXPECT_LT(Count(frame, {130, 95, 190, 104}, PureRed), 60 * 9 / 10);
    EXPECT_LT(Count(frame, {130, 136, 190, 145}, PureRed), 60 * 9 / 10);
    EXPECT_LT(Count(frame, {130, 95, 139, 145}, PureRed), 9 * 50 / 10);
    EXPECT_LT(Count(frame, {181, 95, 190, 145}, PureRed), 9 * 50 / 10);
    return !HasFailure();
  });
  EXPECT_GT(frames, 100);
  EXPECT_GT(textShown, 30);
  EXPECT_GT(pictureShown, 30);

  // The program ends normally.
  EXPECT_EQ(session.ExitFromTheFileMenu(), 0) << session.Log();
}

}  // namespace
}  // namespace qiro
