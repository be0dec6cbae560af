#include "app/black_borders.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace qiro {
namespace {

// A row or column is a bar's when it is dark on average and hardly anything in it is brighter
// than a dark grey: video black is 16, full-range black 0, and coding noise lifts either a little.
constexpr int kDarkMean = 32;
constexpr int kDarkPixel = 48;
constexpr int kBrightShare = 32;  // at most one pixel in this many may be brighter
constexpr int kPicturesLooked = 6;
constexpr int kSmallestPicture = 16;

class TLine {
 public:
  void Add(std::uint8_t value) {
    sum_ += value;
    bright_ += value > kDarkPixel ? 1 : 0;
    ++count_;
  }
  bool Dark() const {
    return count_ > 0 && sum_ <= std::int64_t(kDarkMean) * count_ &&
           bright_ * kBrightShare <= count_;
  }

 private:
  std::int64_t sum_ = 0;
  int bright_ = 0;
  int count_ = 0;
};

bool RowDark(const TLumaPicture& picture, int y) {
  TLine line;
  for (int x = 0; x < picture.width; ++x)
    line.Add(picture.At(x, y));
  return line.Dark();
}

bool ColumnDark(const TLumaPicture& picture, int x, int top, int bottom) {
  TLine line;
  for (int y = top; y < bottom; ++y)
    line.Add(picture.At(x, y));
  return line.Dark();
}

// An odd side made even: widened while the picture keeps its smallest size, else narrowed
// (a row of the bar stays rather than the picture getting too small).
void Widen(int& side, int& total, int extent) {
  if (side % 2 == 0)
    return;
  const int step = extent - total - 1 >= kSmallestPicture ? 1 : -1;
  side += step;
  total += step;
}

}  // namespace

std::optional<TBorders> FindBlackBorders(const TLumaPicture& picture) {
  const int width = picture.width;
  const int height = picture.height;
  if (width <= 0 || height <= 0)
    return std::nullopt;
  TBorders borders;
  while (borders.top < height && RowDark(picture, borders.top))
    ++borders.top;
  if (borders.top == height)
    return std::nullopt;
  while (RowDark(picture, height - 1 - borders.bottom))
    ++borders.bottom;
  // The columns only over the rows between the bars above and below.
  const int top = borders.top;
  const int bottom = height - borders.bottom;
  while (borders.left < width && ColumnDark(picture, borders.left, top, bottom))
    ++borders.left;
  if (borders.left == width)
    return std::nullopt;
  while (ColumnDark(picture, width - 1 - borders.right, top, bottom))
    ++borders.right;
  return borders;
}

TBorders TurnBorders(const TBorders& stored, int turn) {
  switch (turn) {
    case 90:
      return {stored.left, stored.right, stored.bottom, stored.top};
    case 180:
      return {stored.bottom, stored.top, stored.right, stored.left};
    case 270:
      return {stored.right, stored.left, stored.top, stored.bottom};
    default:
      return stored;
  }
}

TBorders CommonBorders(const std::vector<TBorders>& found, int width, int height) {
  if (found.empty())
    return {};
  TBorders common = found.front();
  for (const TBorders& borders : found) {
    common.top = std::min(common.top, borders.top);
    common.bottom = std::min(common.bottom, borders.bottom);
    common.left = std::min(common.left, borders.left);
    common.right = std::min(common.right, borders.right);
  }
  int rows = common.top + common.bottom;
  int columns = common.left + common.right;
  Widen(common.top, rows, height);
  Widen(common.bottom, rows, height);
  Widen(common.left, columns, width);
  Widen(common.right, columns, width);
  return common;
}

TBorderDetection DetectBlackBorders(const std::string& fileName,
                                    const std::atomic<bool>& cancelled) {
  TBorderDetection detection;
  TPictureSamples samples;
  try {
    samples = SampleLumaPictures(fileName, kPicturesLooked, cancelled);
  } catch (const std::exception& error) {
    detection.error = error.what();
    return detection;
  }
  const bool quarter = samples.turn == 90 || samples.turn == 270;
  std::vector<TBorders> found;
  for (const TLumaPicture& picture : samples.pictures) {
    if (const std::optional<TBorders> borders = FindBlackBorders(picture))
      found.push_back(TurnBorders(*borders, samples.turn));
    detection.width = quarter ? picture.height : picture.width;
    detection.height = quarter ? picture.width : picture.height;
  }
  detection.pictures = int(found.size());
  detection.borders = CommonBorders(found, detection.width, detection.height);
  return detection;
}

}  // namespace qiro
