#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace qiro {

// The brightness of a decoded picture as it is stored: one byte per pixel, rows packed.
struct TLumaPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  std::uint8_t At(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

struct TPictureSamples {
  std::vector<TLumaPicture> pictures;
  // How far the stored pictures turn clockwise to stand as they are shown: 0, 90, 180 or 270.
  int turn = 0;
};

// Decodes up to `count` pictures of the file's first video stream, spread evenly over its length
// (from its start, a second or so apart, when it has no known length or cannot seek), for looking
// at what the pictures hold. Runs on any thread; `cancelled` is looked at between packets and
// ends the work early. Throws std::runtime_error with a message for the user when the file cannot
// be opened, has no video stream, or no picture of it decodes.
TPictureSamples SampleLumaPictures(const std::string& fileName, int count,
                                   const std::atomic<bool>& cancelled);

}  // namespace qiro
