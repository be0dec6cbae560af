#pragma once

#include <cstdint>

#include "media/library_headers.h"

namespace qiro::player {

// The planes of a planar YUV 4:2:0 picture.
struct TYuvPlanes {
  std::uint8_t* y;
  std::uint8_t* u;
  std::uint8_t* v;
  int yPitch, uPitch, vPitch;
  int width, height;
};

// A bitmap subtitle's palette of A R G B words becomes A Y U V words (studio range).
void PaletteToYuva(AVSubtitleRect* rect);
// Blends a rectangle whose palette was converted into the picture; chroma by 2 × 2 pixels.
void BlendRect(const TYuvPlanes& picture, const AVSubtitleRect* rect);

}  // namespace qiro::player
