#include "media/bgr_to_yuv.h"

#include <algorithm>

namespace qiro {

namespace {

// Weights of R, G and B in 1/32768ths, each colour row summing to 0 so that grey stays grey.
struct TYuvWeights {
  int yr, yg, yb, yOffset;
  int ur, ug, ub;
  int vr, vg, vb;
};
constexpr TYuvWeights kStudio{8414, 16519, 3208, 16, -4857, -9535, 14392, 14392, -12052, -2340};
constexpr TYuvWeights kFull{9798, 19235, 3735, 0, -5529, -10855, 16384, 16384, -13720, -2664};

// The hook turns every frame back through here; the compiler's wider instructions, where the
// processor has them, make it several times faster than the library's general scaler. (Not
// under the thread checker: it would instrument the choosing code, which runs before it starts.)
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QIRO_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QIRO_VECTOR_CLONES
#endif

template <const TYuvWeights& W>
QIRO_VECTOR_CLONES void LumaRow(const std::uint8_t* __restrict bgr, std::uint8_t* __restrict luma,
                                int width) {
  constexpr int kRound = (W.yOffset << 15) + (1 << 14);
  for (int x = 0; x < width; ++x) {
    const int value =
        (W.yb * bgr[3 * x] + W.yg * bgr[3 * x + 1] + W.yr * bgr[3 * x + 2] + kRound) >> 15;
    luma[x] = std::uint8_t(std::min(value, 255));
  }
}

// Colour of `pairs` whole 2 x 2 blocks; sums of four pixels, hence the two more bits.
template <const TYuvWeights& W>
QIRO_VECTOR_CLONES void ChromaRow(const std::uint8_t* __restrict top,
                                  const std::uint8_t* __restrict bottom, std::uint8_t* __restrict u,
                                  std::uint8_t* __restrict v, int pairs) {
  constexpr int kRound = (128 << 17) + (1 << 16);
  for (int c = 0; c < pairs; ++c) {
    const int b = top[6 * c] + top[6 * c + 3] + bottom[6 * c] + bottom[6 * c + 3];
    const int g = top[6 * c + 1] + top[6 * c + 4] + bottom[6 * c + 1] + bottom[6 * c + 4];
    const int r = top[6 * c + 2] + top[6 * c + 5] + bottom[6 * c + 2] + bottom[6 * c + 5];
    u[c] = std::uint8_t(std::clamp((W.ub * b + W.ug * g + W.ur * r + kRound) >> 17, 0, 255));
    v[c] = std::uint8_t(std::clamp((W.vb * b + W.vg * g + W.vr * r + kRound) >> 17, 0, 255));
  }
}

// The last colour sample of an odd width covers one column, counted twice. (The formula is
// written out again: sharing it with ChromaRow through a helper kept the compiler from widening
// that loop.)
template <const TYuvWeights& W>
void ChromaOfLastColumn(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* u,
                        std::uint8_t* v) {
  constexpr int kRound = (128 << 17) + (1 << 16);
  const int b = 2 * (top[0] + bottom[0]);
  const int g = 2 * (top[1] + bottom[1]);
  const int r = 2 * (top[2] + bottom[2]);
  *u = std::uint8_t(std::clamp((W.ub * b + W.ug * g + W.ur * r + kRound) >> 17, 0, 255));
  *v = std::uint8_t(std::clamp((W.vb * b + W.vg * g + W.vr * r + kRound) >> 17, 0, 255));
}

template <const TYuvWeights& W>
void Convert(const std::uint8_t* bgr, int bgrStride, int width, int rows,
             std::uint8_t* const planes[3], const int linesize[3]) {
  for (int row = 0; row < rows; row += 2) {
    const std::uint8_t* top = bgr + std::ptrdiff_t(row) * bgrStride;
    // The last row of an odd height pairs with itself.
    const std::uint8_t* bottom = row + 1 < rows ? top + bgrStride : top;
    LumaRow<W>(top, planes[0] + std::ptrdiff_t(row) * linesize[0], width);
    if (row + 1 < rows)
      LumaRow<W>(bottom, planes[0] + std::ptrdiff_t(row + 1) * linesize[0], width);
    std::uint8_t* u = planes[1] + std::ptrdiff_t(row / 2) * linesize[1];
    std::uint8_t* v = planes[2] + std::ptrdiff_t(row / 2) * linesize[2];
    ChromaRow<W>(top, bottom, u, v, width / 2);
    if (width % 2 != 0) {
      const int last = width / 2;
      ChromaOfLastColumn<W>(top + 6 * last, bottom + 6 * last, u + last, v + last);
    }
  }
}

}  // namespace

std::optional<TYuvRange> Yuv420RangeOf(AVPixelFormat format) {
  switch (format) {
    case AV_PIX_FMT_YUV420P:
      return TYuvRange::Studio;
    case AV_PIX_FMT_YUVJ420P:
      return TYuvRange::Full;
    default:
      return std::nullopt;
  }
}

void BgrToYuv420(const std::uint8_t* bgr, int bgrStride, int width, int rows, TYuvRange range,
                 std::uint8_t* const planes[3], const int linesize[3]) {
  if (range == TYuvRange::Full)
    Convert<kFull>(bgr, bgrStride, width, rows, planes, linesize);
  else
    Convert<kStudio>(bgr, bgrStride, width, rows, planes, linesize);
}

}  // namespace qiro
