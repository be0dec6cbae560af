#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/watermark.h"

namespace qiro {

// The edits of one file of the batch list: trim, crop, zoom, effects and watermarks.
struct TlvFilesRecord {
  int PickIndex = 0;
  std::string SourceFile;
  std::string DestFile;
  int DurationSec = 0;
  std::int64_t TrimStart = 0;   // µs
  std::int64_t TrimLength = 0;  // µs, 0: to the end
  std::string ZoomMode;         // "full", "lbox", "pan" or "center"
  int CropTop = 0;
  int CropLeft = 0;
  int CropBottom = 0;
  int CropRight = 0;
  // The crop dialog's margins in its preview's pixels, only to reopen it where it was left.
  int ViewCropUp = 0;
  int ViewCropLeft = 0;
  int ViewCropDown = 0;
  int ViewCropRight = 0;
  std::vector<TWmRec> WaterMarks;  // drawn in this order: later items cover earlier ones
  int Brightness = 255;
  int Contrast = 0;
  int Saturation = 255;
  int Exposure = 0;
  std::uint8_t ProcessText = 0;
  std::uint8_t ProcessImage = 0;
};

}  // namespace qiro
