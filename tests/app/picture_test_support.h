#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "media/bitmap24.h"

namespace qiro::test {

// The luma of one picture, row after row.
struct TLuma {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> values;
  std::uint8_t At(int x, int y) const { return values[std::size_t(y) * width + x]; }
};

// Every picture of the file's first video stream in decoding order, with its time in seconds
// (-1 when it has none), until `take` returns false. Throws std::runtime_error when the file
// cannot be decoded.
void ForEachPicture(const std::string& path,
                    const std::function<bool(double seconds, const TLuma& luma)>& take);

// The same pictures as 24-bit B, G, R bitmaps, converted by the libraries' scaler.
void ForEachPictureBgr(const std::string& path,
                       const std::function<bool(double seconds, const TBitmap24& picture)>& take);

// The first picture of the file's first video stream (a YUV format), with the width and
// height it is stored in. Throws std::runtime_error when there is none.
TLuma FirstPictureLuma(const std::string& path);

// Where a correct conversion puts the source: the part of the source it keeps, and the
// rectangle of the output frame that part fills; the rest of the frame is black.
struct TPlacement {
  int frameWidth = 0, frameHeight = 0;
  int keptLeft = 0, keptTop = 0, keptWidth = 0, keptHeight = 0;
  int x = 0, y = 0, width = 0, height = 0;
};

// The frame a correct conversion makes of `source`, made with our own scaler.
TLuma PlacedPicture(const TLuma& source, const TPlacement& placement);

struct TRect {
  int x = 0, y = 0, width = 0, height = 0;
};
// The smallest rectangle that holds every pixel brighter than the black of the bars.
TRect PictureRect(const TLuma& picture);

// Mean absolute difference of two pictures of the same size (255 for different sizes).
double MeanDifference(const TLuma& a, const TLuma& b);

}  // namespace qiro::test
