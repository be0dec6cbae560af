#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace qiro {

// A 24-bit picture: B, G, R bytes, rows padded to 4 bytes, row 0 at the top. Pictures handed
// between the engine, the player and the windows are of this type.
class TBitmap24 {
 public:
  TBitmap24() = default;
  TBitmap24(int width, int height) { SetSize(width, height); }

  // Keeps the memory when the picture shrinks, so repeated use allocates once.
  void SetSize(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Stride() const { return stride_; }
  static int StrideFor(int width) { return (width * 3 + 3) & ~3; }

  std::uint8_t* ScanLine(int row) { return pixels_.data() + std::size_t(row) * stride_; }
  const std::uint8_t* ScanLine(int row) const {
    return pixels_.data() + std::size_t(row) * stride_;
  }
  std::uint8_t* Bits() { return pixels_.data(); }
  const std::uint8_t* Bits() const { return pixels_.data(); }

  // Held by whoever draws on or reads the picture from another thread.
  std::mutex& CanvasLock() { return canvasLock_; }

 private:
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  std::vector<std::uint8_t> pixels_;
  std::mutex canvasLock_;
};

}  // namespace qiro
