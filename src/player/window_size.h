#pragma once

namespace qiro::player {

// The inner size of an X11 window; false when it cannot be had.
bool WindowClientSize(unsigned long window, int& width, int& height);

}  // namespace qiro::player
