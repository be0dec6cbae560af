/*
 * Pure helpers behind the watermark editor: a caption from a source path, rounding of layer
 * coordinates to pixels, the stored record of an editor row, and the preview's effects and crop
 * outline drawn straight into a 24-bit frame. FillRect writes each pixel as three bytes in blue,
 * green, red order.
 */
#include "app/watermark_edit.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/pixel_effects.h"
#include "app/utf8_text.h"

namespace qiro {
namespace {

constexpr const char* kCaption = "Water Mark  ";
// Paths of at least this many UTF-8 characters are shortened, so a 60-character path keeps its
// first 50 characters, then "..", its extension such as ".mp4" and two blanks.
constexpr std::size_t kLongPath = 56;
constexpr std::size_t kKeptCharacters = 50;
constexpr std::uint8_t kOutlineBlue = 0x00, kOutlineGreen = 0x80, kOutlineRed = 0x00;
constexpr int kOutlineWidth = 2;

// The rectangle is clamped to the frame first, so callers may pass edges outside it. Right and
// bottom are exclusive, and an empty or inverted rectangle fills nothing because the loops never
// run.
void FillRect(TBitmap24& frame, int left, int top, int right, int bottom) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, frame.Width());
  bottom = std::min(bottom, frame.Height());
  for (int y = top; y < bottom; ++y) {
    // Each pixel is three bytes, so column `left` starts at byte left * 3 of the row.
    std::uint8_t* pixel = frame.ScanLine(y) + std::ptrdiff_t(left) * 3;
    for (int x = left; x < right; ++x, pixel += 3) {
      pixel[0] = kOutlineBlue;
      pixel[1] = kOutlineGreen;
      pixel[2] = kOutlineRed;
    }
  }
}

}  // namespace

std::string WaterMarkCaption(const std::string& path) {
  if (Utf8Length(path) < kLongPath)
    return kCaption + path;
  return kCaption + Utf8Left(path, kKeptCharacters) + ".." +
         std::filesystem::path(path).extension().string() + "  ";
}

// std::nearbyint follows the current rounding mode, so 2.5 becomes 2 and 3.5 becomes 4 under the
// default mode.
int RoundToPixel(double value) {
  // The default rounding mode rounds halves to even.
  return int(std::nearbyint(value));
}

QRectF CenteredRect(QPointF centre, QSizeF size) {
  return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(),
          size.height()};
}

bool SliderMovesEdge(double edge, int minimum, int maximum) {
  const int rounded = RoundToPixel(edge);
  return rounded >= minimum && rounded <= maximum;
}

// Deleting row 3 with 5 left selects row 2. Deleting row 0 gives -1, which is clamped up to 0.
// Deleting row 4 with 4 left selects row 3.
int RowAfterDelete(int deleted, int remaining) {
  if (remaining <= 0)
    return -1;
  return std::clamp(deleted - 1, 0, remaining - 1);
}

// Only the fields of the entry's kind are filled, and the other kind's fields keep TWmRec's
// defaults. The time window is copied for both kinds.
TWmRec StoredItem(const TWmRec& entry, const std::string& rowText, const QRectF& layer,
                  int opacity) {
  TWmRec item;
  item.Kind = entry.Kind;
  if (entry.Kind == wkImage) {
    item.ImageFile = entry.ImageFile;
    item.ImageLeft = RoundToPixel(layer.left());
    item.ImageTop = RoundToPixel(layer.top());
    item.ImageWidth = RoundToPixel(layer.width());
    item.ImageHeight = RoundToPixel(layer.height());
    item.ImageOpacity = opacity;
  } else {
    item.Text = rowText;
    item.Font = entry.Font;
    item.TextLeft = RoundToPixel(layer.left());
    item.TextTop = RoundToPixel(layer.top());
    item.TextWidth = RoundToPixel(layer.width());
    item.TextHeight = RoundToPixel(layer.height());
    item.TextOpacity = opacity;
    item.BackColor = entry.BackColor;
    item.HasBackColor = entry.HasBackColor;
  }
  item.StartSec = entry.StartSec;
  item.EndSec = entry.EndSec;
  return item;
}

// Brightness and saturation are neutral at 255; contrast and exposure are neutral at 0.
bool EffectsNeutral(int brightness, int contrast, int saturation, int exposure) {
  return brightness == 255 && contrast == 0 && saturation == 255 && exposure == 0;
}

void ApplyPreviewEffects(TBitmap24& frame, int brightness, int contrast, int saturation,
                         int exposure) {
  // When all four values are neutral, neither pass runs. Otherwise both run, even if one of them
  // alone would be neutral.
  if (EffectsNeutral(brightness, contrast, saturation, exposure))
    return;
  ApplyColorAdjust(frame, brightness, contrast, saturation);
  ApplyExposure(frame, float(exposure));
}

// The margins are counted in frame pixels from each edge. For a 640x480 frame with left 10, top
// 20, right 30 and bottom 40, the kept part spans x 10..610 and y 20..440, and the four 2-pixel
// bands are drawn inside it.
void DrawCropOutline(TBitmap24& frame, int top, int left, int bottom, int right) {
  if (top <= 0 && left <= 0 && bottom <= 0 && right <= 0)
    return;
  const int x1 = left, y1 = top;
  const int x2 = frame.Width() - right, y2 = frame.Height() - bottom;
  // A crop wider or taller than the frame leaves nothing to outline.
  if (x2 <= x1 || y2 <= y1)
    return;
  FillRect(frame, x1, y1, x2, y1 + kOutlineWidth);
  FillRect(frame, x1, y2 - kOutlineWidth, x2, y2);
  FillRect(frame, x1, y1, x1 + kOutlineWidth, y2);
  FillRect(frame, x2 - kOutlineWidth, y1, x2, y2);
}

}  // namespace qiro
