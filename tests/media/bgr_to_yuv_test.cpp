#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "fixture_writer.h"
#include "media/bgr_to_yuv.h"
#include "media/entry_points.h"
#include "media/frame_bitmap.h"

namespace qiro {
namespace {

// A 4:2:0 picture with planes of its own.
struct TYuvPicture {
  TYuvPicture(int width, int height)
      : width(width),
        height(height),
        luma(std::size_t(width) * height),
        u(std::size_t((width + 1) / 2) * ((height + 1) / 2)),
        v(u.size()) {}
  int width, height;
  std::vector<std::uint8_t> luma, u, v;
  std::uint8_t* planes[3] = {luma.data(), u.data(), v.data()};
  int linesize[3] = {width, (width + 1) / 2, (width + 1) / 2};
  TPicture Picture() {
    TPicture picture;
    for (int plane = 0; plane < 3; ++plane) {
      picture.data[plane] = planes[plane];
      picture.linesize[plane] = linesize[plane];
    }
    return picture;
  }
};

class BgrToYuv : public ::testing::Test {
 protected:
  void SetUp() override { fixture::EnsureLibrariesLoaded(); }
};

// Flat colours come out as the scaling library makes them, in both ranges.
TEST_F(BgrToYuv, FlatColoursMatchTheScalingLibrary) {
  const std::uint8_t colours[][3] = {{0, 0, 0},     {255, 255, 255}, {0, 0, 255},    {0, 255, 0},
                                     {255, 0, 0},   {128, 128, 128}, {30, 140, 220}, {250, 5, 90},
                                     {16, 235, 16}, {200, 100, 0}};
  const std::pair<AVPixelFormat, TYuvRange> formats[] = {{AV_PIX_FMT_YUV420P, TYuvRange::Studio},
                                                         {AV_PIX_FMT_YUVJ420P, TYuvRange::Full}};
  const int width = 8, height = 4;
  for (const auto& [format, range] : formats) {
    ASSERT_EQ(Yuv420RangeOf(format), range);
    SwsContext* library =
        lib::sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, format,
                            SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    ASSERT_NE(library, nullptr);
    for (const auto& colour : colours) {
      SCOPED_TRACE(testing::Message() << "format " << format << " colour " << int(colour[0]) << ","
                                      << int(colour[1]) << "," << int(colour[2]));
      std::vector<std::uint8_t> bgr(std::size_t(width) * height * 3);
      for (std::size_t i = 0; i < bgr.size(); ++i)
        bgr[i] = colour[i % 3];
      TYuvPicture ours(width, height), theirs(width, height);
      BgrToYuv420(bgr.data(), width * 3, width, height, range, ours.planes, ours.linesize);
      const std::uint8_t* source[1] = {bgr.data()};
      const int sourceStride[1] = {width * 3};
      lib::sws_scale(library, source, sourceStride, 0, height, theirs.planes, theirs.linesize);
      for (std::size_t i = 0; i < ours.luma.size(); ++i)
        ASSERT_NEAR(ours.luma[i], theirs.luma[i], 1) << "luma " << i;
      for (std::size_t i = 0; i < ours.u.size(); ++i) {
        ASSERT_NEAR(ours.u[i], theirs.u[i], 1) << "u " << i;
        ASSERT_NEAR(ours.v[i], theirs.v[i], 1) << "v " << i;
      }
    }
    lib::sws_freeContext(library);
  }
  EXPECT_EQ(Yuv420RangeOf(AV_PIX_FMT_YUV422P), std::nullopt);
  EXPECT_EQ(Yuv420RangeOf(AV_PIX_FMT_NV12), std::nullopt);
}

// The hook's round trip: a decoded picture turned into its bitmap, one colour sample per block,
// comes back within two levels where nothing was drawn (the library's way to B, G, R comes out
// up to a level and a half dark; ours back is exact to the half level).
TEST_F(BgrToYuv, APictureComesBackThroughTheHookBitmap) {
  for (const auto& [format, range] : {std::pair{AV_PIX_FMT_YUV420P, TYuvRange::Studio},
                                      std::pair{AV_PIX_FMT_YUVJ420P, TYuvRange::Full}}) {
    SCOPED_TRACE(format);
    const int width = 64, height = 48;
    TYuvPicture source(width, height);
    // Colours well inside what B, G, R can hold, so none is clipped on the way.
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x)
        source.luma[std::size_t(y * width + x)] = std::uint8_t(60 + (x * 2 + y) % 120);
    }
    for (int y = 0; y < height / 2; ++y) {
      for (int x = 0; x < width / 2; ++x) {
        source.u[std::size_t(y * width / 2 + x)] = std::uint8_t(108 + (x * 3) % 40);
        source.v[std::size_t(y * width / 2 + x)] = std::uint8_t(148 - (y * 5) % 40);
      }
    }
    TFrameBitmap hook;
    hook.scaleFlags = SWS_POINT;
    ASSERT_TRUE(FrameToBitmap(hook, source.Picture(), format, height, width));
    TYuvPicture back(width, height);
    BgrToYuv420(hook.bitmap->Bits(), hook.bitmap->Stride(), width, height, range, back.planes,
                back.linesize);
    for (std::size_t i = 0; i < source.luma.size(); ++i)
      ASSERT_NEAR(back.luma[i], source.luma[i], 2) << "luma " << i;
    for (std::size_t i = 0; i < source.u.size(); ++i) {
      ASSERT_NEAR(back.u[i], source.u[i], 2) << "u " << i;
      ASSERT_NEAR(back.v[i], source.v[i], 2) << "v " << i;
    }
  }
}

// An odd width or height: the last colour sample is the mean of the pixels it covers, and rows
// handed over part-way start at a block's top (the hook writes back only changed rows).
TEST_F(BgrToYuv, OddSizesAndPartialRows) {
  const int width = 5, height = 3, stride = 16;
  std::vector<std::uint8_t> bgr(std::size_t(stride) * height, 0);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* red = bgr.data() + y * stride + 3 * (width - 1);
    red[2] = 255;  // the last column red, the rest black
  }
  bgr[std::size_t(2 * stride)] = 255;  // and the first pixel of the last row blue
  TYuvPicture picture(width, height);
  BgrToYuv420(bgr.data(), stride, width, height, TYuvRange::Studio, picture.planes,
              picture.linesize);
  EXPECT_EQ(picture.luma[0], 16);
  EXPECT_EQ(picture.luma[4], 81);   // red: 16 + 0.2568 * 255
  EXPECT_EQ(picture.luma[10], 41);  // blue: 16 + 0.0979 * 255
  // Chroma plane 3 x 2: the last column is red alone, the last row is its own pair.
  EXPECT_EQ(picture.u[2], 90);
  EXPECT_EQ(picture.v[2], 240);
  EXPECT_EQ(picture.u[0], 128);
  EXPECT_EQ(picture.v[0], 128);
  EXPECT_EQ(picture.u[3], 184);  // blue, black, blue, black: half of blue's 240 away from 128
  EXPECT_EQ(picture.v[3], 119);

  // From row 2 only, into planes pointing at that row: the rows above stay as they were.
  TYuvPicture part(width, height);
  std::fill(part.luma.begin(), part.luma.end(), 7);
  std::uint8_t* planes[3] = {part.luma.data() + 2 * width, part.u.data() + 3, part.v.data() + 3};
  BgrToYuv420(bgr.data() + 2 * stride, stride, width, 1, TYuvRange::Studio, planes, part.linesize);
  EXPECT_EQ(part.luma[0], 7);
  EXPECT_EQ(part.luma[10], 41);
  EXPECT_EQ(part.u[3], 184);
}

}  // namespace
}  // namespace qiro
