/*
 * Writes a 24-bit uncompressed BMP: a 14-byte file header and a 40-byte info header, whose fields
 * go out low byte first through Put16 and Put32, then the pixel rows from the bottom row upward,
 * as a positive height requires.
 */
#include "bmp_file.h"

#include <cstdint>
#include <fstream>

namespace qiro::player {
namespace {

void Put16(std::ofstream& out, std::uint16_t value) {
  const char bytes[2] = {char(value), char(value >> 8)};
  out.write(bytes, 2);
}
void Put32(std::ofstream& out, std::uint32_t value) {
  const char bytes[4] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
  out.write(bytes, 4);
}

}  // namespace

bool SaveBmp(const TBitmap24& picture, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  if (!out)
    return false;
  const std::uint32_t imageBytes =
      std::uint32_t(picture.Stride()) * std::uint32_t(picture.Height());
  const std::uint32_t headerBytes = 14 + 40;
  out.write("BM", 2);
  Put32(out, headerBytes + imageBytes);
  Put32(out, 0);
  Put32(out, headerBytes);
  Put32(out, 40);
  Put32(out, std::uint32_t(picture.Width()));
  Put32(out, std::uint32_t(picture.Height()));  // positive: rows from the bottom
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);  // no compression
  Put32(out, imageBytes);
  Put32(out, 2835);  // 72 dots per inch
  Put32(out, 2835);
  // No palette colours used or marked important, as suits 24-bit pixels.
  Put32(out, 0);
  Put32(out, 0);
  for (int row = picture.Height() - 1; row >= 0; --row)
    out.write(reinterpret_cast<const char*>(picture.ScanLine(row)), picture.Stride());
  // The stream state is checked only after the flush, so a failed write anywhere above returns
  // false.
  return bool(out.flush());
}

}  // namespace qiro::player
