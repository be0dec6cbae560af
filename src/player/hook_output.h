#pragma once

#include <cstdint>

#include "media/bitmap24.h"
#include "player/player_shared.h"

namespace qiro::player {

// The picture on the screen (or, before the first, the next one) as a 24-bit bitmap owned by
// the player; 0 × 0 and pts -1 without video.
TBitmap24& TakeCurrentFrame(TPlayerShared& player, std::int64_t& pts);

}  // namespace qiro::player
