#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "media/picture_sampler.h"

namespace qiro {

// Widths of the black bars around a picture, in its pixels.
struct TBorders {
  int top = 0;
  int bottom = 0;
  int left = 0;
  int right = 0;
  bool operator==(const TBorders&) const = default;
};

// The black bars at the edges of one picture: the dark rows above and below it, then the dark
// columns beside what remains. Nothing when the whole picture is dark (a fade or a black
// frame), which tells nothing about the bars.
std::optional<TBorders> FindBlackBorders(const TLumaPicture& picture);

// Borders of a stored picture as the picture shows once turned clockwise by `turn` degrees.
TBorders TurnBorders(const TBorders& stored, int turn);

// The bars that every picture has: for each side the narrowest of the pictures, then made even
// (conversions cut even margins): widened where the picture keeps at least 16 pixels, else
// narrowed.
TBorders CommonBorders(const std::vector<TBorders>& found, int width, int height);

struct TBorderDetection {
  std::string error;  // why the file could not be looked at; empty when it was
  TBorders borders;   // of the picture as it is shown, even
  int width = 0;      // the picture as it is shown
  int height = 0;
  int pictures = 0;  // pictures that told something (not all dark)
};

// Looks at a few pictures spread over the file for black bars around the picture, as films
// letterboxed or pillarboxed into another shape have them. Runs on any thread; `cancelled` ends
// it early.
TBorderDetection DetectBlackBorders(const std::string& fileName,
                                    const std::atomic<bool>& cancelled);

}  // namespace qiro
