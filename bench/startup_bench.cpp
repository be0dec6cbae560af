// Start-up time of the desktop program: it is started under an X server of its own with two
// files to add, and the time until its main window is mapped is measured over several runs.
//   startup_bench [RUNS]
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixture_writer.h"
#include "temp_dir.h"
#include "x_session.h"

namespace {

using TClock = std::chrono::steady_clock;

// Asks for at most 256 32-bit units (1024 bytes) of the window's WM_NAME, of any type, without
// deleting it. No reply gives an empty name, so a window that is unnamed or already gone never
// matches.
std::string WindowName(xcb_connection_t* connection, xcb_window_t window) {
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(connection, cookie, nullptr), &std::free);
  if (!reply)
    return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     std::size_t(xcb_get_property_value_length(reply.get())));
}

// Seconds from the start of the program to the mapping of its main window; -1 on a timeout.
double MeasureOnce(const std::string& display, const std::string& program,
                   const std::vector<std::string>& files, const std::string& data) {
  // Connects as a client of its own before the program starts, so the program's first map can't be
  // missed.
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(connection) != 0)
    throw std::runtime_error("Cannot connect to " + display);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  // Selecting SubstructureNotify on the root brings a MapNotify for each top-level window that is
  // mapped.
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
  // The selection must reach the server before the child starts, or an early map would go
  // unreported.
  xcb_flush(connection);

  std::vector<std::string> arguments{program};
  arguments.insert(arguments.end(), files.begin(), files.end());
  // Taken before the child is made, so the time to spawn it is counted too.
  const auto start = TClock::now();
  qiro::test::TChildProcess child(arguments, {{"DISPLAY", display},
                                              {"WAYLAND_DISPLAY", ""},
                                              {"QT_QPA_PLATFORM", ""},
                                              {"QIRO_DATA_DIR", data}});
  double seconds = -1;
  pollfd watch{xcb_get_file_descriptor(connection), POLLIN, 0};
  // Runs until the first match or for 30 s. Each poll waits at most 100 ms, so the deadline is
  // checked even when no events come. A timeout leaves -1.
  while (seconds < 0 && TClock::now() - start < std::chrono::seconds(30)) {
    poll(&watch, 1, 100);
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      // The mask clears the high bit that marks an event sent by another client.
      if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
        // Only the first mapped window whose name begins with this text counts. Every event is
        // freed, matched or not.
        if (seconds < 0 && WindowName(connection, map->window).find("Qiro Vidoz") == 0)
          seconds = std::chrono::duration<double>(TClock::now() - start).count();
      }
      std::free(event);
    }
  }
  xcb_disconnect(connection);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  // Default 7 runs. A non-numeric, zero or negative argument gives 1.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  qiro::fixture::TTempDir folder;
  qiro::fixture::EnsureLibrariesLoaded();
  qiro::fixture::TFixtureSpec spec;
  spec.durationSeconds = 2.0;
  // The two 2 s clips are written once and reused by every run.
  const std::vector<std::string> files{folder.File("first.mp4"), folder.File("second.mp4")};
  for (const std::string& file : files)
    qiro::fixture::WriteFixture(file, spec);
  // The program is looked for next to this benchmark's executable.
  const std::string program =
      (std::filesystem::path(argv[0]).parent_path() / "qiro-video-converter").string();

  qiro::test::TXvfb server;
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const double seconds = MeasureOnce(server.Display(), program, files, folder.File("data"));
    std::printf("run %d: %.3f s%s\n", run + 1, seconds, run == 0 ? " (first start)" : "");
    // A timeout, printed as -1.000, ends the benchmark with status 1.
    if (seconds < 0)
      return 1;
    times.push_back(seconds);
  }
  // For an even count the median is the upper middle value: with 4 runs it is the third smallest.
  std::sort(times.begin(), times.end());
  std::printf("median time to the main window: %.3f s over %d runs (min %.3f, max %.3f)\n",
              times[times.size() / 2], runs, times.front(), times.back());
  return 0;
}
