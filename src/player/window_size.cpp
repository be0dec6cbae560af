/*
 * Opens its own X display connection for each call, copies the window's width and height only when
 * its attributes can be read, then closes the connection.
 */
#include "player/window_size.h"

#include <X11/Xlib.h>

namespace qiro::player {

bool WindowClientSize(unsigned long window, int& width, int& height) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr)
    return false;
  XWindowAttributes attributes{};
  const bool known = XGetWindowAttributes(display, Window(window), &attributes) != 0;
  if (known) {
    width = attributes.width;
    height = attributes.height;
  }
  XCloseDisplay(display);
  return known;
}

}  // namespace qiro::player
