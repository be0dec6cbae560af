#pragma once

#include <cmath>

#include "media/library_headers.h"

namespace qiro {

// Signal-to-noise ratio in dB of a squared error given as a share of its full-scale value.
inline double Psnr(double shareOfFullScale) {
  return -10.0 * std::log10(shareOfFullScale);
}

// The full-scale squared error of one picture's plane of the encoder: 255² per pixel, the
// chroma planes (1, 2) counted at a quarter of the pixels.
inline double PlaneScale(const AVCodecContext& encoder, int plane) {
  const double scale = double(encoder.width) * encoder.height * 255.0 * 255.0;
  return plane == 0 ? scale : scale / 4;
}

}  // namespace qiro
