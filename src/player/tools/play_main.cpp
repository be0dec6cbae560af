// qiro-play FILE [--quit-at-end]: plays a file in a window of the video's size.
//   space pauses and resumes, the arrow keys seek 10 s back or on, s saves the picture as a
//   BMP file beside the media file, q or closing the window quits.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bmp_file.h"
#include "media/loader.h"
#include "media/main_thread.h"
#include "player/player.h"

// Last: Xlib's macros (Status among them) would change names in our headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

using namespace qiro;

// Ten seconds, in microseconds.
constexpr std::int64_t kSeekStep = 10000000;  // µs
// The window's size before a file opens; the file-open callback also falls back to it when the
// video reports no positive size.
constexpr int kWaveformWidth = 640, kWaveformHeight = 240;

struct TOptions {
  std::string file;
  bool quitAtEnd = false;
};

// The flag and the file may come in either order. A second file, any other argument starting with
// "--", or no file at all makes parsing fail, and main then prints the usage.
bool ParseArguments(int argc, char** argv, TOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--quit-at-end")
      options.quitAtEnd = true;
    else if (argument.rfind("--", 0) == 0 || !options.file.empty())
      return false;
    else
      options.file = argument;
  }
  return !options.file.empty();
}

// "<name>_<position in ms>.bmp" beside the media file, never over an existing file.
std::string SnapshotName(const std::string& file, std::int64_t pts) {
  const std::filesystem::path media(file);
  const std::string stem = (media.parent_path() / media.stem()).string();
  // A negative pts, such as the -1 left when no time is given, counts as 0. For example,
  // /m/clip.mkv at pts 65432000 gives /m/clip_65432.bmp, and if that exists, /m/clip_65432_2.bmp,
  // then _3 and so on.
  const std::string base = stem + "_" + std::to_string(std::max<std::int64_t>(pts, 0) / 1000);
  std::string name = base + ".bmp";
  for (int n = 2; std::filesystem::exists(name); ++n)
    name = base + "_" + std::to_string(n) + ".bmp";
  return name;
}

class TPlayWindow {
 public:
  TPlayWindow(Display* display, const std::string& title) : display_(display) {
    const int screen = DefaultScreen(display);
    window_ = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kWaveformWidth,
                                  kWaveformHeight, 0, BlackPixel(display, screen),
                                  BlackPixel(display, screen));
    XStoreName(display, window_, title.c_str());
    // With WM_DELETE_WINDOW registered, closing the window arrives as a ClientMessage, which
    // IsClose recognises.
    deleteAtom_ = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window_, &deleteAtom_, 1);
    XSelectInput(display, window_, KeyPressMask | StructureNotifyMask);
    XMapWindow(display, window_);
    // The MapNotify comes only because StructureNotifyMask was selected before mapping; any events
    // that arrive ahead of it are dropped.
    for (XEvent event;;) {  // SDL draws only into a mapped window
      XNextEvent(display, &event);
      if (event.type == MapNotify)
        break;
    }
  }
  ~TPlayWindow() { XDestroyWindow(display_, window_); }

  Window Id() const { return window_; }
  void Resize(int width, int height) {
    XResizeWindow(display_, window_, unsigned(width), unsigned(height));
    // XSync waits until the server has done the resize before the callback returns.
    XSync(display_, False);
  }
  bool IsClose(const XEvent& event) const {
    return event.type == ClientMessage && Atom(event.xclient.data.l[0]) == deleteAtom_;
  }

 private:
  Display* display_;
  Window window_;
  Atom deleteAtom_;
};

void HandleKey(DARAzorez& player, const std::string& file, KeySym key, bool& quit) {
  switch (key) {
    case XK_space:
      if (player.IsPaused())
        player.Resume();
      else
        player.Pause();
      break;
    case XK_Left:
    case XK_Right: {
      // A negative position counts as 0 and the target is clamped at 0, so Left near the start
      // goes to the beginning.
      const std::int64_t now = std::max<std::int64_t>(player.CurrentPosition(), 0);
      player.Seek(0, false,
                  std::max<std::int64_t>(0, now + (key == XK_Left ? -kSeekStep : kSeekStep)));
      break;
    }
    case XK_s: {
      std::int64_t pts = -1;
      // CurrentFrame also writes the picture's time into pts; a width of 0 is taken to mean there
      // is no picture.
      const TBitmap24& picture = player.CurrentFrame(pts);
      if (picture.Width() == 0) {
        std::fprintf(stderr, "qiro-play: no picture to save\n");
        break;
      }
      const std::string name = SnapshotName(file, pts);
      if (player::SaveBmp(picture, name))
        std::printf("saved %s\n", name.c_str());
      else
        std::fprintf(stderr, "qiro-play: cannot write %s\n", name.c_str());
      break;
    }
    case XK_q:
    case XK_Escape:
      quit = true;
      break;
    default:
      break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  if (!ParseArguments(argc, argv, options)) {
    std::fprintf(stderr, "usage: qiro-play FILE [--quit-at-end]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "qiro-play: cannot open the X display\n");
    return 1;
  }
  int status = 0;
  {
    TPlayWindow window(display, "qiro-play - " + options.file);
    DARAzorez player;
    if (!player.LoadAVLib(DefaultLibraryFolder())) {
      std::fprintf(stderr, "qiro-play: %s\n", player.LastError().c_str());
      XCloseDisplay(display);
      return 1;
    }
    // Set by the player's callbacks and read by the loop and its predicate.
    std::atomic<bool> ended{false}, stopped{false};
    player.SetOnFileOpen([&](TCustomPlayer*, std::int64_t, int width, int height, int& screenWidth,
                             int& screenHeight) {
      // The chosen size goes back to the player through the references, and the window is resized
      // to match.
      screenWidth = width > 0 ? width : kWaveformWidth;
      screenHeight = height > 0 ? height : kWaveformHeight;
      window.Resize(screenWidth, screenHeight);
    });
    player.SetOnState([&](TCustomPlayer*, TPlayState state) {
      if (state == psEnd)
        ended = true;
      if (state == psStop)
        stopped = true;
    });
    if (!player.Open(options.file, window.Id())) {
      std::fprintf(stderr, "qiro-play: %s\n", player.LastError().c_str());
      status = 1;
    } else {
      bool quit = false;
      while (!quit && !stopped && !(options.quitAtEnd && ended)) {
        // Each round serves main-thread work for up to 20 ms, then drains X events. XPending keeps
        // the draining from blocking.
        ServeMainThreadUntil([&] { return bool(stopped) || (options.quitAtEnd && ended); },
                             std::chrono::milliseconds(20));
        while (XPending(display) > 0) {
          XEvent event;
          XNextEvent(display, &event);
          if (event.type == KeyPress)
            HandleKey(player, options.file, XLookupKeysym(&event.xkey, 0), quit);
          else if (window.IsClose(event) || event.type == DestroyNotify)
            quit = true;
        }
      }
      // Stops playback before the scope ends and takes the window away.
      player.Close(true);
    }
  }
  XCloseDisplay(display);
  return status;
}
