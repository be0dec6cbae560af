// The player draws into a real X window (the test runs under Xvfb).
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "player_test_support.h"

// Last: Xlib's macros would change names in our headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qiro::test {
namespace {

using namespace std::chrono_literals;

// Lets SDL draw into a real 160 by 120 X window that SetUp maps before each test.
class WindowTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    // PlayerTest::SetUp set the dummy video driver; removing it leaves SDL free to use X11, while
    // the audio driver stays dummy.
    unsetenv("SDL_VIDEODRIVER");  // SDL's X11 driver; the sound still goes nowhere
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr) << "no X display; run under xvfb-run";
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, 160, 120, 0,
                                  BlackPixel(display_, screen), BlackPixel(display_, screen));
    // Structure events are selected before mapping, so the MapNotify the loop below waits for
    // cannot be missed.
    XSelectInput(display_, window_, StructureNotifyMask);
    XMapWindow(display_, window_);
    for (XEvent event;;) {
      XNextEvent(display_, &event);
      if (event.type == MapNotify)
        break;
    }
  }
  void TearDown() override {
    // The player is destroyed before the window it draws into.
    PlayerTest::TearDown();  // the player lets go of the window first
    if (display_ != nullptr) {
      XDestroyWindow(display_, window_);
      XCloseDisplay(display_);
    }
  }

  // What the window shows, as a 24-bit picture.
  void Capture(TBitmap24& picture) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window_, &attributes);
    picture.SetSize(attributes.width, attributes.height);
    XImage* image = XGetImage(display_, window_, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr)
      return;
    // Shifts the mask down to its lowest set bit and scales the field to 0 to 255: with mask
    // 0xFF0000 the shift is 16 and a field of 0x80 gives 128, and with a 5-bit mask 0x1F a field
    // of 31 gives 255; an empty mask gives 0 instead of dividing by zero.
    const auto channel = [](unsigned long pixel, unsigned long mask) {
      int shift = 0;
      while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
      }
      return std::uint8_t(((pixel >> shift) & mask) * 255 / (mask == 0 ? 1 : mask));
    };
    for (int y = 0; y < attributes.height; ++y) {
      std::uint8_t* row = picture.ScanLine(y);
      for (int x = 0; x < attributes.width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        // Bytes go in blue, green, red order, the same order the other code here reads from
        // ScanLine.
        row[3 * x] = channel(pixel, image->blue_mask);
        row[3 * x + 1] = channel(pixel, image->green_mask);
        row[3 * x + 2] = channel(pixel, image->red_mask);
      }
    }
    XDestroyImage(image);
  }

  Display* display_ = nullptr;
  Window window_ = 0;
};

TEST_F(WindowTest, PicturesAppearInTheWindow) {
  const std::string file = WriteClip("clip.mp4", VideoAudioClip(2.0));
  ASSERT_TRUE(player_->Open(file, window_)) << player_->LastError();
  EXPECT_EQ(player_->ScreenWidth(), 160);  // the window's size
  EXPECT_EQ(player_->ScreenHeight(), 120);
  ServeFor(1000ms);
  player_->Pause();
  ServeFor(100ms);

  TBitmap24 shown;
  Capture(shown);
  ASSERT_EQ(shown.Width(), 160);
  int lit = 0;
  for (int y = 0; y < shown.Height(); ++y) {
    for (int x = 0; x < shown.Width() * 3; ++x)
      lit += shown.ScanLine(y)[x] > 40 ? 1 : 0;
  }
  // `lit` counts channel bytes over 40 out of 160 × 120 × 3 bytes, so more than a third of them
  // must be lit.
  EXPECT_GT(lit, 160 * 120);  // far from black
  const int number = FrameNumberOf(shown);
  EXPECT_GE(number, 15);
  // The window and CurrentFrame may be one picture apart, so one frame of difference is allowed.
  EXPECT_NEAR(number, FrameNumberOf(player_->CurrentFrame()), 1);
}

// A file without video shows its sound as a white trace on black, one band per channel.
TEST_F(WindowTest, SoundWithoutPicturesShowsTheWaveform) {
  const std::string file = WriteClip("tone.mp4", AudioOnlyClip(2.0));
  ASSERT_TRUE(player_->Open(file, window_)) << player_->LastError();
  ServeFor(700ms);
  TBitmap24 shown;
  Capture(shown);
  ASSERT_EQ(shown.Width(), 160);
  int white = 0, black = 0;
  for (int y = 0; y < shown.Height(); ++y) {
    for (int x = 0; x < shown.Width(); ++x) {
      const std::uint8_t* pixel = shown.ScanLine(y) + 3 * x;
      white += pixel[0] > 200 && pixel[1] > 200 && pixel[2] > 200 ? 1 : 0;
      black += pixel[0] < 30 && pixel[1] < 30 && pixel[2] < 30 ? 1 : 0;
    }
  }
  // A half-scale tone reaches a fifth of each band's height either way of its centre line.
  EXPECT_GT(white, 160 * 5);
  EXPECT_GT(black, 160 * 60);
  // Every pixel must be either trace or background, with nothing in between.
  EXPECT_EQ(white + black, 160 * 120);
  // The separator between the two channels' bands.
  const std::uint8_t* separator = shown.ScanLine(60) + 3 * 80;
  EXPECT_GT(separator[1], 200);
  std::int64_t pts = 0;
  EXPECT_EQ(player_->CurrentFrame(pts).Width(), 0);
  EXPECT_EQ(pts, -1);
}

// Runs qiro-play; its exit status, or -1 when it had not ended within the time.
class TPlayProcess {
 public:
  explicit TPlayProcess(std::vector<std::string> arguments) {
    // The program path becomes argv[0]; the argv pointers point into `arguments`, which outlives
    // the posix_spawn call.
    arguments.insert(arguments.begin(), QIRO_PLAY_PATH);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn(&pid_, QIRO_PLAY_PATH, nullptr, nullptr, argv.data(), environ);
  }
  ~TPlayProcess() {
    // Wait(0ms) checks once without blocking; a child that is still running is killed and then
    // reaped.
    if (pid_ > 0 && Wait(0ms) == -1) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  int Wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      int status = 0;
      // WNOHANG polls every 20 ms; clearing pid_ keeps the destructor from killing a process that
      // has already been reaped.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        // A child that ended by a signal reports 128, which no test here expects.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      }
      if (std::chrono::steady_clock::now() > deadline)
        return -1;
      std::this_thread::sleep_for(20ms);
    }
  }

 private:
  pid_t pid_ = 0;
};

// The top-level window whose name starts with `prefix`, or 0.
Window FindWindow(Display* display, const std::string& prefix) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
    return 0;
  // Stops at the first match; rfind(prefix, 0) == 0 tests whether the name starts with the prefix.
  for (unsigned i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      if (std::string(name).rfind(prefix, 0) == 0)
        found = children[i];
      // Each fetched name and the child list come from Xlib and are released with XFree.
      XFree(name);
    }
  }
  if (children != nullptr)
    XFree(children);
  return found;
}

void PressKey(Display* display, Window window, KeySym key) {
  XKeyEvent event{};
  event.type = KeyPress;
  event.display = display;
  event.window = window;
  event.root = DefaultRootWindow(display);
  event.same_screen = True;
  event.keycode = XKeysymToKeycode(display, key);
  // The key press is sent straight to the window; XFlush pushes it out at once instead of leaving
  // it in Xlib's buffer.
  XSendEvent(display, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&event));
  XFlush(display);
}

// A 24-bit BMP file as written by qiro-play.
bool ReadBmp(const std::string& path, TBitmap24& picture) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
    return false;
  std::int32_t offset = 0, width = 0, height = 0;
  // The pixel-data offset is read from byte 10 and the width and height from bytes 18 and 22.
  std::memcpy(&offset, &bytes[10], 4);
  std::memcpy(&width, &bytes[18], 4);
  std::memcpy(&height, &bytes[22], 4);
  picture.SetSize(width, height);
  // A file too short for height rows of Stride bytes past the offset is refused before anything is
  // copied.
  if (bytes.size() < std::size_t(offset) + std::size_t(picture.Stride()) * std::size_t(height))
    return false;
  for (int row = 0; row < height; ++row) {
    // The first row in the file goes to the bottom line of the picture, so the rows come out top
    // to bottom.
    std::memcpy(picture.ScanLine(height - 1 - row),
                &bytes[std::size_t(offset) + std::size_t(row) * std::size_t(picture.Stride())],
                std::size_t(picture.Stride()));
  }
  return true;
}

// qiro-play opens a window of the video's size, saves the picture on s and quits on q.
TEST_F(WindowTest, PlayProgramSavesPicturesAndQuits) {
  const std::string file = WriteClip("clip.mp4", VideoAudioClip(3.0));
  // If the q key does not end the program, the destructor kills it when the test returns.
  TPlayProcess play({file});
  Window window = 0;
  XWindowAttributes attributes{};
  // Waits until the program's window exists at the video's size.
  ASSERT_TRUE(ServeUntil(
      [&] {
        window = FindWindow(display_, "qiro-play");
        return window != 0 && XGetWindowAttributes(display_, window, &attributes) != 0 &&
               attributes.width == 160 && attributes.height == 120;
      },
      5s));
  ServeFor(500ms);
  PressKey(display_, window, XK_s);
  std::string saved;
  ASSERT_TRUE(ServeUntil(
      [&] {
        // The saved picture is looked for in the test folder; its file name is not known in
        // advance.
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
          if (entry.path().extension() == ".bmp")
            saved = entry.path().string();
        }
        return !saved.empty();
      },
      3s));
  ServeFor(100ms);  // the file is complete
  TBitmap24 picture;
  ASSERT_TRUE(ReadBmp(saved, picture));
  EXPECT_EQ(picture.Width(), 160);
  EXPECT_GE(FrameNumberOf(picture), 5);
  PressKey(display_, window, XK_q);
  EXPECT_EQ(play.Wait(5s), 0);
}

TEST_F(WindowTest, PlayProgramQuitsAtTheEndAndRefusesBadInput) {
  const std::string file = WriteClip("short.mp4", VideoAudioClip(0.6));
  // The test expects 0 for a clean finish at the end, 2 when no file is given and 1 for a missing
  // file.
  EXPECT_EQ(TPlayProcess({file, "--quit-at-end"}).Wait(5s), 0);
  EXPECT_EQ(TPlayProcess({}).Wait(5s), 2);
  EXPECT_EQ(TPlayProcess({folder_.File("missing.mp4")}).Wait(5s), 1);
}

}  // namespace
}  // namespace qiro::test
