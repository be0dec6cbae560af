#pragma once

#include <cstdint>
#include <optional>

#include "media/library_headers.h"

namespace qiro {

// How the levels of a 4:2:0 picture are spread: 16..235 (and 16..240 for colour) or 0..255.
enum class TYuvRange { Studio, Full };

// The range BgrToYuv420 writes the format in; none for the formats it does not write (those go
// through the scaling library).
std::optional<TYuvRange> Yuv420RangeOf(AVPixelFormat format);

// Converts `rows` rows of 24-bit B, G, R pixels into 8-bit planar 4:2:0 with the colour
// weights the scaling library uses by default, so a picture it turned into a bitmap comes back
// as it was. Each colour sample is the mean of its 2 x 2 pixels (the last row or column of an
// odd size counts twice). planes[i] point at the plane rows that take the first bitmap row.
void BgrToYuv420(const std::uint8_t* bgr, int bgrStride, int width, int rows, TYuvRange range,
                 std::uint8_t* const planes[3], const int linesize[3]);

}  // namespace qiro
