#pragma once

#include <optional>

#include "media/library_headers.h"

namespace qiro {

// The angle of the stream's display matrix as the libraries give it (counter-clockwise
// degrees, -180..180; a phone held upright records -90), or nothing without a matrix.
std::optional<double> DisplayMatrixAngle(const AVStream* stream);

// How far the stored pictures must be turned clockwise to stand as they are meant to be
// shown: 0, 90, 180 or 270 degrees (the nearest quarter turn).
int UprightTurn(const AVStream* stream);

// True when the turn swaps width and height.
inline bool TurnSwapsSides(int turn) {
  return turn == 90 || turn == 270;
}

}  // namespace qiro
