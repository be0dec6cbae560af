#pragma once

#include <QImage>
#include <string>

namespace qiro {

// The picture as a baseline JPEG file of the given quality (limited to 1..100). Throws
// std::runtime_error with the coder's reason when it cannot be encoded (an empty picture).
std::string EncodeJpeg(const QImage& picture, int quality);

}  // namespace qiro
