/*
 * Decodes a handful of pictures from a file's first video stream and keeps only their 8-bit
 * brightness. TSampler opens the container, picks the stream, opens its decoder and then hands out
 * one picture per NextPicture call, either copying the first plane directly or converting through
 * a cached scaling context. SampleLumaPictures first seeks to evenly spaced positions. Once a seek
 * fails, or the length is unknown, it falls back to reading straight on and keeps every
 * kSequentialStep-th picture. SeekTo must flush the decoder and clear the draining state before
 * NextPicture reads again.
 */
#include "media/picture_sampler.h"

#include <climits>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "media/av_ptr.h"
#include "media/display_rotation.h"
#include "media/entry_points.h"
#include "media/loader.h"
#include "media/media_io.h"
#include "media/media_text.h"
#include "media/unicode_protocol.h"

namespace qiro {
namespace {

// Packets read in search of one picture before the stream counts as undecodable there.
constexpr int kPacketBudget = 3000;
// Without seeking, one picture in this many is kept.
constexpr int kSequentialStep = 25;

// True when the picture's first plane is its 8-bit brightness, one byte per pixel.
bool HasLumaPlane(AVPixelFormat format) {
  // Qualifying formats have their brightness as a packed 8-bit first plane that can be copied row
  // by row. yuv420p qualifies, while yuyv422 fails because its luma step is 2.
  const AVPixFmtDescriptor* descriptor = lib::av_pix_fmt_desc_get(format);
  if (descriptor == nullptr || descriptor->nb_components < 1)
    return false;
  // These kinds put no plain brightness bytes in plane 0: colour channels, palette indexes, packed
  // bits, hardware surfaces or big-endian samples.
  constexpr std::uint64_t kNotLuma = AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL |
                                     AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL |
                                     AV_PIX_FMT_FLAG_BE;
  const AVComponentDescriptor& luma = descriptor->comp[0];
  return (descriptor->flags & kNotLuma) == 0 && luma.plane == 0 && luma.step == 1 &&
         luma.offset == 0 && luma.shift == 0 && luma.depth == 8;
}

class TSampler {
 public:
  TSampler(const std::string& fileName, const std::atomic<bool>& cancelled)
      : cancelled_(cancelled) {
    // Checks the libraries before any call into them, so a missing library gives a readable
    // message.
    if (!FFLoader().AllLoaded(ConverterLibraries))
      throw std::runtime_error("The media libraries are not loaded");
    AVFormatContext* opened = nullptr;
    const int result = OpenInputFile(&opened, WrapFileName(fileName), nullptr, nullptr);
    if (result < 0)
      throw std::runtime_error(ErrorToText(fileName, result));
    input_.reset(opened);
    int found;
    {
      // The stream probing and the decoder opening below run under CodecLock(), so they never
      // overlap other code that takes the same lock.
      std::lock_guard lock(CodecLock());
      found = lib::avformat_find_stream_info(input_.get(), nullptr);
    }
    if (found < 0)
      throw std::runtime_error(ErrorToText(fileName, found));
    // Stops at the first video stream. Any later video streams are never looked at.
    for (unsigned i = 0; i < input_->nb_streams && stream_ == nullptr; ++i) {
      if (input_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        stream_ = input_->streams[i];
    }
    if (stream_ == nullptr)
      throw std::runtime_error("The file has no video stream");
    const AVCodecParameters* parameters = stream_->codecpar;
    const AVCodec* decoder = lib::avcodec_find_decoder(parameters->codec_id);
    if (decoder == nullptr) {
      throw std::runtime_error("There is no decoder for the video codec '" +
                               std::string(lib::avcodec_get_name(parameters->codec_id)) + "'");
    }
    codec_.reset(lib::avcodec_alloc_context3(decoder));
    if (!codec_ || lib::avcodec_parameters_to_context(codec_.get(), parameters) < 0)
      throw std::runtime_error("Cannot set up the video decoder");
    int codecOpened;
    {
      std::lock_guard lock(CodecLock());
      codecOpened = lib::avcodec_open2(codec_.get(), decoder, nullptr);
    }
    if (codecOpened < 0)
      throw std::runtime_error(ErrorToText("Cannot open the video decoder", codecOpened));
    packet_.reset(lib::av_packet_alloc());
    frame_.reset(lib::av_frame_alloc());
    if (!packet_ || !frame_)
      throw std::runtime_error("Out of memory");
  }

  TSampler(const TSampler&) = delete;
  TSampler& operator=(const TSampler&) = delete;
  // scale_ is the one raw pointer released here. The other resources sit in the typed pointer
  // members.
  ~TSampler() { lib::sws_freeContext(scale_); }

  int Turn() const { return UprightTurn(stream_); }
  // The file's length in AV_TIME_BASE units, 0 when unknown.
  std::int64_t Length() const { return input_->duration > 0 ? input_->duration : 0; }
  std::int64_t Start() const {
    // AV_NOPTS_VALUE means the container gave no start, and it is read as 0.
    return input_->start_time != AV_NOPTS_VALUE ? input_->start_time : 0;
  }

  bool SeekTo(std::int64_t position) {
    // Stream -1 makes the position count in AV_TIME_BASE units. With INT64_MIN as the lower bound
    // and `position` as the upper, the seek lands at or before the requested point.
    if (lib::avformat_seek_file(input_.get(), -1, INT64_MIN, position, position, 0) < 0)
      return false;
    // Drops pictures decoded before the jump and ends a drain. Without this, NextPicture would
    // return a picture from the old position, or stop at once after an earlier end of stream.
    lib::avcodec_flush_buffers(codec_.get());
    draining_ = false;
    return true;
  }

  // The next picture the decoder gives from the current read position; false at the end of the
  // stream, after too many packets without one, or when cancelled.
  bool NextPicture(TLumaPicture& picture) {
    // The budget counts loop turns, not only packets read: received pictures that Take rejects and
    // the drain step each use one turn.
    for (int packets = 0; packets < kPacketBudget && !cancelled_; ++packets) {
      const int received = lib::avcodec_receive_frame(codec_.get(), frame_.get());
      if (received >= 0) {
        const bool taken = Take(picture);
        lib::av_frame_unref(frame_.get());
        if (taken)
          return true;
        continue;
      }
      // Any error other than EAGAIN ends the search, and so does EAGAIN once the decoder has been
      // drained. This includes the end-of-stream code that follows draining.
      if (received != AVERROR(EAGAIN) || draining_)
        return false;
      if (lib::av_read_frame(input_.get(), packet_.get()) < 0) {
        // The end: what the decoder still holds comes out now.
        draining_ = true;
        lib::avcodec_send_packet(codec_.get(), nullptr);
        continue;
      }
      if (packet_->stream_index == stream_->index)
        lib::avcodec_send_packet(codec_.get(), packet_.get());  // a broken packet is skipped
      lib::av_packet_unref(packet_.get());
    }
    return false;
  }

 private:
  bool Take(TLumaPicture& picture) {
    const AVFrame* frame = frame_.get();
    // A frame with no size is skipped, and NextPicture asks for the next one.
    if (frame->width <= 0 || frame->height <= 0)
      return false;
    picture.width = frame->width;
    picture.height = frame->height;
    picture.pixels.resize(std::size_t(frame->width) * frame->height);
    const auto format = AVPixelFormat(frame->format);
    if (HasLumaPlane(format)) {
      for (int y = 0; y < frame->height; ++y) {
        // Rows are copied one at a time because linesize may be wider than the picture. The copy
        // packs them tightly, with width bytes per row.
        std::memcpy(picture.pixels.data() + std::size_t(y) * frame->width,
                    frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0],
                    std::size_t(frame->width));
      }
      return true;
    }
    // The source and target sizes are equal, so this only converts to GRAY8. The cached context is
    // reused while size and format stay the same and is rebuilt when they change.
    scale_ = lib::sws_getCachedContext(scale_, frame->width, frame->height, format, frame->width,
                                       frame->height, AV_PIX_FMT_GRAY8, SWS_POINT, nullptr, nullptr,
                                       nullptr);
    if (scale_ == nullptr)
      return false;
    std::uint8_t* planes[4] = {picture.pixels.data()};
    // The stride equals the width, so the output rows are packed the same way as in the direct
    // copy.
    const int strides[4] = {frame->width};
    lib::sws_scale(scale_, frame->data, frame->linesize, 0, frame->height, planes, strides);
    return true;
  }

  const std::atomic<bool>& cancelled_;
  TInputFilePtr input_;
  AVStream* stream_ = nullptr;  // owned by input_
  TCodecContextPtr codec_;
  TPacketPtr packet_;
  TFramePtr frame_;
  SwsContext* scale_ = nullptr;  // made on the first picture without a brightness plane
  bool draining_ = false;
};

}  // namespace

TPictureSamples SampleLumaPictures(const std::string& fileName, int count,
                                   const std::atomic<bool>& cancelled) {
  TSampler sampler(fileName, cancelled);
  TPictureSamples samples;
  samples.turn = sampler.Turn();
  const std::int64_t length = sampler.Length();
  // A file without a known length goes straight to sequential reading.
  bool seeking = length > 0;
  for (int i = 0; i < count && !cancelled; ++i) {
    TLumaPicture picture;
    bool found = false;
    if (seeking) {
      // Evenly inside the length, neither at its very start nor at its end.
      const std::int64_t at = sampler.Start() + length * (i + 1) / (count + 1);
      // After a failed seek, `seeking` stays false for the rest of the run, and this picture and
      // all later ones are read sequentially from wherever the reader stands.
      seeking = sampler.SeekTo(at);
      if (seeking)
        found = sampler.NextPicture(picture);
    }
    if (!seeking) {
      // The first sequential picture is the very next one. Each later picture skips 24, so
      // pictures 1, 26, 51 and so on are kept.
      for (int skip = 0; skip < (i == 0 ? 1 : kSequentialStep); ++skip) {
        found = sampler.NextPicture(picture);
        if (!found)
          break;
      }
    }
    if (found)
      samples.pictures.push_back(std::move(picture));
    else if (!seeking)
      break;  // the end of the stream
  }
  // A cancelled run returns what it has, even when that is nothing.
  if (samples.pictures.empty() && !cancelled)
    throw std::runtime_error("No picture of the video could be decoded");
  return samples;
}

}  // namespace qiro
