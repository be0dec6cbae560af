#include "media/bitmap24.h"

namespace qiro {

void TBitmap24::SetSize(int width, int height) {
  width_ = width > 0 ? width : 0;
  height_ = height > 0 ? height : 0;
  stride_ = StrideFor(width_);
  pixels_.resize(std::size_t(stride_) * std::size_t(height_));
}

}  // namespace qiro
