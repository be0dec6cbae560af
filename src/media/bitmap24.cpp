#include "media/bitmap24.h"

namespace qiro {

void TBitmap24::SetSize(int width, int height) {
  width_ = width > 0 ? width : 0;
  height_ = height > 0 ? height : 0;
  stride_ = StrideFor(width_);
  // The scaler's vector code writes whole blocks and may pass the end of the last row.
  constexpr std::size_t kScalerSlack = 64;
  pixels_.resize(std::size_t(stride_) * std::size_t(height_) + (height_ > 0 ? kScalerSlack : 0));
}

}  // namespace qiro
