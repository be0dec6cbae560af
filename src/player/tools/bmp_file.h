#pragma once

#include <string>

#include "media/bitmap24.h"

namespace qiro::player {

// Writes the picture as a 24-bit BMP file; false when the file cannot be written.
bool SaveBmp(const TBitmap24& picture, const std::string& path);

}  // namespace qiro::player
