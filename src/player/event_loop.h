#pragma once

#include "player/player_shared.h"

namespace qiro::player {

// The component's event loop: refresh, allocation, expose, resize and quit of the playback.
void PlayThread(TPlayerShared& player);
// Delivers the queued position and state reports to the application's handlers.
void EventThread(TPlayerShared& player);

}  // namespace qiro::player
