// The player draws into a real X window (the test runs under Xvfb).
#include <cstdlib>

#include "player_test_support.h"

// Last: Xlib's macros would change names in our headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qiro::test {
namespace {

using namespace std::chrono_literals;

class WindowTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    unsetenv("SDL_VIDEODRIVER");  // SDL's X11 driver; the sound still goes nowhere
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr) << "no X display; run under xvfb-run";
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, 160, 120, 0,
                                  BlackPixel(display_, screen), BlackPixel(display_, screen));
    XSelectInput(display_, window_, StructureNotifyMask);
    XMapWindow(display_, window_);
    for (XEvent event;;) {
      XNextEvent(display_, &event);
      if (event.type == MapNotify)
        break;
    }
  }
  void TearDown() override {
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
  EXPECT_GT(lit, 160 * 120);  // far from black
  const int number = FrameNumberOf(shown);
  EXPECT_GE(number, 15);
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
  EXPECT_EQ(white + black, 160 * 120);
  // The separator between the two channels' bands.
  const std::uint8_t* separator = shown.ScanLine(60) + 3 * 80;
  EXPECT_GT(separator[1], 200);
  std::int64_t pts = 0;
  EXPECT_EQ(player_->CurrentFrame(pts).Width(), 0);
  EXPECT_EQ(pts, -1);
}

}  // namespace
}  // namespace qiro::test
