/*
 * Reads the rotation of a stream's display matrix and rounds it to the clockwise quarter turn that
 * shows the stored pictures upright.
 */
#include "media/display_rotation.h"

#include <cmath>
#include <cstdint>

#include "media/entry_points.h"

namespace qiro {

std::optional<double> DisplayMatrixAngle(const AVStream* stream) {
  std::size_t size = 0;
  const std::uint8_t* matrix =
      lib::av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  // Side data too short for a 3 x 3 matrix of 32-bit values counts as no matrix.
  if (matrix == nullptr || size < 9 * sizeof(std::int32_t))
    return std::nullopt;
  const double angle = lib::av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
  if (std::isnan(angle))
    return std::nullopt;
  return angle;
}

int UprightTurn(const AVStream* stream) {
  const std::optional<double> angle = DisplayMatrixAngle(stream);
  if (!angle)
    return 0;
  // The matrix turns counter-clockwise: the picture stands upright turned back as far.
  int degrees = int(std::lround(-*angle / 90.0)) * 90 % 360;
  // An angle of -90 gives 90; an angle of 90 gives -90 here, which becomes 270.
  if (degrees < 0)
    degrees += 360;
  return degrees;
}

}  // namespace qiro
