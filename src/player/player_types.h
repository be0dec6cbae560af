#pragma once

#include <cstdint>
#include <functional>

#include "media/bitmap24.h"

namespace qiro {

class TCustomPlayer;

enum TPlayState { psPlay, psPause, psResume, psStep, psStop, psEnd };
enum TAudioDriver { adDefault, adDirectSound, adWaveOut };
enum TVideoDriver { vdDefault, vdDirectDraw, vdGDI };

// The screen sizes are in and out: the handler may set the size of the video surface.
using TFileOpenEvent =
    std::function<void(TCustomPlayer* sender, std::int64_t duration, int frameWidth,
                       int frameHeight, int& screenWidth, int& screenHeight)>;
using THookEvent = std::function<void(TCustomPlayer* sender, TBitmap24& bitmap, std::int64_t pts)>;
using TPositionEvent = std::function<void(TCustomPlayer* sender, std::int64_t pts)>;
using TPlayStateEvent = std::function<void(TCustomPlayer* sender, TPlayState state)>;

}  // namespace qiro
