/*
 * Tests FrameToBitmap, which turns a decoded picture into a B, G, R bitmap kept in a TFrameBitmap
 * state, and FrameBitmapReset, which empties that state. SetUp loads the media libraries before
 * each test. A packed B, G, R picture of even width is expected to be copied without a scaler,
 * leaving converted false and scale null. An odd width or another pixel format goes through the
 * scaler instead. One state is reused across calls, so the second conversion also checks that the
 * bitmap keeps its memory when the new picture is smaller.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "fixture_writer.h"
#include "media/frame_bitmap.h"

namespace qiro {
namespace {

class FrameBitmap : public ::testing::Test {
 protected:
  void SetUp() override { fixture::EnsureLibrariesLoaded(); }
};

// A B, G, R picture whose bytes tell their position.
std::vector<std::uint8_t> PatternPicture(int width, int height, int linesize) {
  // Each row takes linesize bytes but only the first width * 3 are written, so any padding stays
  // zero; the byte value x + 7 * y wraps at 256, e.g. row 1, byte 2 holds 9.
  std::vector<std::uint8_t> pixels(std::size_t(linesize) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width * 3; ++x)
      pixels[std::size_t(y) * linesize + x] = std::uint8_t(x + 7 * y);
  }
  return pixels;
}

// Only plane 0 is filled: a packed format needs a single plane and its stride.
TPicture PackedPicture(std::vector<std::uint8_t>& pixels, int linesize) {
  TPicture picture;
  picture.data[0] = pixels.data();
  picture.linesize[0] = linesize;
  return picture;
}

TEST_F(FrameBitmap, SameFormatEvenSizeAndStrideIsCopiedAsIs) {
  // 4 pixels * 3 bytes = 12, so the stride carries no padding, which is the case that is copied
  // as-is.
  const int width = 4, height = 2, linesize = 12;
  std::vector<std::uint8_t> pixels = PatternPicture(width, height, linesize);
  const TPicture picture = PackedPicture(pixels, linesize);
  TFrameBitmap state;
  ASSERT_TRUE(FrameToBitmap(state, picture, AV_PIX_FMT_BGR24, height, width));
  EXPECT_FALSE(state.converted);
  EXPECT_EQ(state.scale, nullptr);
  ASSERT_EQ(state.bitmap->Width(), width);
  ASSERT_EQ(state.bitmap->Height(), height);
  for (int y = 0; y < height; ++y) {
    EXPECT_EQ(std::memcmp(state.bitmap->ScanLine(y), pixels.data() + y * linesize, linesize), 0);
  }
}

// 321 * 3 = 963 bytes of pixels, so linesize 964 leaves one byte of padding per row, and the
// bitmap is expected to keep that stride.
TEST_F(FrameBitmap, OddWidthOrOtherFormatIsConverted) {
  // 321 pixels: the same format, but an odd width always goes through the scaler.
  const int width = 321, height = 4, linesize = 964;
  std::vector<std::uint8_t> pixels = PatternPicture(width, height, linesize);
  const TPicture picture = PackedPicture(pixels, linesize);
  TFrameBitmap state;
  ASSERT_TRUE(FrameToBitmap(state, picture, AV_PIX_FMT_BGR24, height, width));
  EXPECT_TRUE(state.converted);
  EXPECT_EQ(state.bitmap->Stride(), 964);
  EXPECT_EQ(state.bitmap->ScanLine(2)[5], pixels[2 * linesize + 5]);

  // A grey YUV picture becomes grey B, G, R; the bitmap's memory serves the smaller picture.
  const std::uint8_t* const pixelsBefore = state.bitmap->Bits();
  const int w = 16, h = 8;
  // The 16 x 8 picture has 8 x 4 = 32 chroma samples per plane; U and V share one buffer because
  // both hold the neutral 128.
  std::vector<std::uint8_t> luma(w * h, 126), chroma(w * h / 4, 128);
  TPicture yuv;
  yuv.data[0] = luma.data();
  yuv.data[1] = chroma.data();
  yuv.data[2] = chroma.data();
  yuv.linesize[0] = w;
  yuv.linesize[1] = yuv.linesize[2] = w / 2;
  ASSERT_TRUE(FrameToBitmap(state, yuv, AV_PIX_FMT_YUV420P, h, w));
  EXPECT_EQ(state.bitmap->Bits(), pixelsBefore);
  // In studio range, luma 126 comes out near (126 - 16) * 255 / 219 = 128 on each channel, which
  // is why a tolerance of 3 is allowed.
  const std::uint8_t* pixel = state.bitmap->ScanLine(3) + 3 * 5;
  for (int channel = 0; channel < 3; ++channel)
    EXPECT_NEAR(pixel[channel], 128, 3);

  FrameBitmapReset(state);
  EXPECT_EQ(state.bitmap, nullptr);
  EXPECT_EQ(state.scale, nullptr);
  EXPECT_FALSE(state.converted);
}

}  // namespace
}  // namespace qiro
