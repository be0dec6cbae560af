#pragma once

#include <cstdint>
#include <string>

namespace qiro {

// Colours are 0x00BBGGRR; a top byte of 0xFF names a system colour (its number in the low
// byte), resolved when drawn.
constexpr std::uint32_t kSystemColorFlag = 0xFF000000u;
constexpr std::uint32_t kColorBlue = 0x00FF0000u;
constexpr std::uint32_t kColorGreen = 0x00008000u;

// Style bits of a watermark font.
enum : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TWmFont {
  std::string Name;  // empty: the desktop's default family
  int Size = 26;     // points, drawn at 96 dots per inch
  std::uint8_t Style = 0;
  std::uint32_t Color = kColorBlue;
  bool operator==(const TWmFont&) const = default;
};

enum : int { wkText = 0, wkImage = 1 };

// One watermark item of a file: a text box or a picture, shown during a window of whole
// seconds (both ends inclusive). Positions are pixels of the source video.
struct TWmRec {
  std::string Text;
  TWmFont Font;
  int TextLeft = 0;
  int TextTop = 0;
  int TextWidth = 0;
  int TextHeight = 0;
  int TextOpacity = 255;
  std::uint32_t BackColor = kColorGreen;
  std::uint8_t HasBackColor = 0;  // 1: an opaque box in BackColor; 0: the text over the picture
  std::string ImageFile;
  int ImageLeft = 0;
  int ImageTop = 0;
  int ImageWidth = 0;  // as placed in the editor; the frame uses the picture's own size
  int ImageHeight = 0;
  int ImageOpacity = 255;
  int Kind = wkText;
  int StartSec = 0;
  int EndSec = 0;
};

// Whether a frame at `pts` (µs from the start of the file) falls in a window of whole seconds,
// both ends inclusive: 12.999 s still counts as second 12.
inline bool InTimeWindow(int startSec, int endSec, std::int64_t pts) {
  const std::int64_t second = pts / 1000000;
  return second >= startSec && second <= endSec;
}

}  // namespace qiro
