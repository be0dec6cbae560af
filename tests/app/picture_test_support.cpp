/*
 * Decodes a file's first video stream into luma planes or 24-bit BGR bitmaps, builds the luma
 * frame a conversion is expected to make, and measures pictures against each other. ForEachFrame
 * opens the input and its decoder, then feeds packets until the callback stops it or the decoder
 * is drained. ForEachPicture and ForEachPictureBgr wrap it to hand out a copy of plane 0 or a
 * scaler-converted bitmap. PlacedPicture, PictureRect and MeanDifference compare decoded pictures
 * with such frames.
 */
#include "picture_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "media/av_ptr.h"
#include "media/entry_points.h"
#include "media/media_io.h"
#include "media/unicode_protocol.h"

namespace qiro::test {
namespace {

// Black bars are luma 16; the fixture's pictures never go below 48 outside their band, and
// the band's white guard cells mark both of its ends.
constexpr int kBlackLimit = 32;

// Rejecting RGB and paletted formats is what makes plane 0 the luma plane. Rows are copied one at
// a time because linesize may carry padding past the width. One byte is taken per sample.
TLuma LumaOf(const AVFrame* frame) {
  const AVPixFmtDescriptor* format = lib::av_pix_fmt_desc_get(AVPixelFormat(frame->format));
  if (format == nullptr || (format->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) != 0)
    throw std::runtime_error("the picture is not YUV");
  TLuma luma;
  luma.width = frame->width;
  luma.height = frame->height;
  luma.values.resize(std::size_t(frame->width) * frame->height);
  for (int y = 0; y < frame->height; ++y) {
    const std::uint8_t* row = frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0];
    std::copy_n(row, frame->width, luma.values.begin() + std::ptrdiff_t(y) * frame->width);
  }
  return luma;
}

// Every decoded picture of the file's first video stream with its time in seconds, until
// `take` returns false.
void ForEachFrame(const std::string& path,
                  const std::function<bool(double seconds, const AVFrame* frame)>& take) {
  AVFormatContext* opened = nullptr;
  if (OpenInputFile(&opened, WrapFileName(path), nullptr, nullptr) < 0)
    throw std::runtime_error("cannot open " + path);
  // From here on, TInputFilePtr releases the input on every throw and return below.
  TInputFilePtr input(opened);
  {
    std::lock_guard lock(CodecLock());
    if (lib::avformat_find_stream_info(input.get(), nullptr) < 0)
      throw std::runtime_error(path + ": no stream information");
  }
  int index = -1;
  for (unsigned i = 0; i < input->nb_streams && index < 0; ++i) {
    if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
      index = int(i);
  }
  if (index < 0)
    throw std::runtime_error(path + ": no video");
  const AVCodecParameters* parameters = input->streams[index]->codecpar;
  const AVCodec* decoder = lib::avcodec_find_decoder(parameters->codec_id);
  if (decoder == nullptr)
    throw std::runtime_error(path + ": no decoder");
  TCodecContextPtr codec(lib::avcodec_alloc_context3(decoder));
  if (!codec || lib::avcodec_parameters_to_context(codec.get(), parameters) < 0)
    throw std::runtime_error(path + ": cannot set up the decoder");
  {
    std::lock_guard lock(CodecLock());
    if (lib::avcodec_open2(codec.get(), decoder, nullptr) < 0)
      throw std::runtime_error(path + ": cannot open the decoder");
  }
  TPacketPtr packet(lib::av_packet_alloc());
  TFramePtr frame(lib::av_frame_alloc());
  const AVRational timeBase = input->streams[index]->time_base;
  bool ended = false;
  // Every frame the decoder has ready is taken before another packet is read. When reading fails,
  // a null packet starts draining, and the loop ends at the first empty receive after that.
  // Packets of other streams are only unreferenced.
  while (true) {
    if (lib::avcodec_receive_frame(codec.get(), frame.get()) >= 0) {
      const std::int64_t pts = frame->best_effort_timestamp;
      // A frame without a timestamp gets -1. Otherwise the timestamp is scaled by the stream's
      // time base; for example, 3003 in 1/90000 gives about 0.033 s.
      const double seconds = pts == AV_NOPTS_VALUE ? -1 : double(pts) * av_q2d(timeBase);
      // The same AVFrame is refilled for every picture, so the callback must not keep the pointer.
      if (!take(seconds, frame.get()))
        return;
      continue;
    }
    if (ended)
      return;
    if (lib::av_read_frame(input.get(), packet.get()) < 0) {
      ended = true;
      lib::avcodec_send_packet(codec.get(), nullptr);
      continue;
    }
    if (packet->stream_index == index)
      lib::avcodec_send_packet(codec.get(), packet.get());
    lib::av_packet_unref(packet.get());
  }
}

}  // namespace

void ForEachPicture(const std::string& path,
                    const std::function<bool(double seconds, const TLuma& luma)>& take) {
  ForEachFrame(path,
               [&](double seconds, const AVFrame* frame) { return take(seconds, LumaOf(frame)); });
}

void ForEachPictureBgr(const std::string& path,
                       const std::function<bool(double seconds, const TBitmap24& picture)>& take) {
  // The bitmap and scaler outlive each callback, so every call reuses them and `take` sees the
  // same TBitmap24 each time.
  TBitmap24 picture;
  TScaleContextPtr scale;
  ForEachFrame(path, [&](double seconds, const AVFrame* frame) {
    // The cached context frees the old one when it makes a new one.
    scale.reset(lib::sws_getCachedContext(
        scale.release(), frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
        frame->height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scale)
      throw std::runtime_error("cannot convert the pictures of " + path);
    picture.SetSize(frame->width, frame->height);
    // BGR24 is packed into a single plane, so only the first pointer and stride are set.
    std::uint8_t* to[4] = {picture.Bits()};
    const int toStrides[4] = {picture.Stride()};
    lib::sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, to, toStrides);
    return take(seconds, picture);
  });
}

TLuma FirstPictureLuma(const std::string& path) {
  std::optional<TLuma> first;
  ForEachPicture(path, [&](double, const TLuma& luma) {
    first = luma;
    return false;
  });
  if (!first)
    throw std::runtime_error(path + ": no picture");
  return *first;
}

// Fills the frame with 16, the bar black. It then scales the kept rectangle of `source` to width x
// height and writes it at (x, y) by offsetting both plane pointers, using full rows as strides.
// Both rectangles must lie inside their pictures, since nothing here checks them.
TLuma PlacedPicture(const TLuma& source, const TPlacement& p) {
  TLuma frame;
  frame.width = p.frameWidth;
  frame.height = p.frameHeight;
  frame.values.assign(std::size_t(p.frameWidth) * p.frameHeight, 16);
  TScaleContextPtr scale(lib::sws_getContext(p.keptWidth, p.keptHeight, AV_PIX_FMT_GRAY8, p.width,
                                             p.height, AV_PIX_FMT_GRAY8, SWS_BICUBIC, nullptr,
                                             nullptr, nullptr));
  if (!scale)
    throw std::runtime_error("cannot scale");
  const std::uint8_t* from[4] = {source.values.data() + std::ptrdiff_t(p.keptTop) * source.width +
                                 p.keptLeft};
  const int fromStrides[4] = {source.width};
  std::uint8_t* to[4] = {frame.values.data() + std::ptrdiff_t(p.y) * frame.width + p.x};
  const int toStrides[4] = {frame.width};
  lib::sws_scale(scale.get(), from, fromStrides, 0, p.keptHeight, to, toStrides);
  return frame;
}

// When no pixel is above kBlackLimit, right stays -1 and an all-zero rect comes back. For example,
// bright pixels only at (2,3) and (5,4) give {2, 3, 4, 2}.
TRect PictureRect(const TLuma& picture) {
  int left = picture.width, top = picture.height, right = -1, bottom = -1;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (picture.At(x, y) <= kBlackLimit)
        continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0)
    return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

// 255 is the largest possible mean, so mismatched or empty pictures fail any closeness check. For
// example, {10,20} against {12,14} gives (2 + 6) / 2 = 4.
double MeanDifference(const TLuma& a, const TLuma& b) {
  if (a.width != b.width || a.height != b.height || a.values.empty())
    return 255;
  double sum = 0;
  for (std::size_t i = 0; i < a.values.size(); ++i)
    sum += std::abs(int(a.values[i]) - int(b.values[i]));
  return sum / double(a.values.size());
}

}  // namespace qiro::test
