/*
 * Builds encoder contexts set up the way the engine's stream set-up would, reads x264's settings
 * text by encoding one grey frame, makes counting sequences, and caps the process file size for a
 * while. NewEncoderContext applies the engine's generic encoder options and then overrides size,
 * rate and formats from the pending TOptionState, with defaults where the state leaves them unset.
 * EncodeAndReadX264Settings expects a context that is already open on an encoder. TFileSizeLimit
 * saves the previous RLIMIT_FSIZE and SIGXFSZ disposition when it is built and restores both when
 * it is destroyed, so the cap lasts exactly as long as the object.
 */
#include "engine_test_support.h"

#include <csignal>
#include <cstring>
#include <sstream>
#include <string_view>

#include "media/av_ptr.h"
#include "media/entry_points.h"

namespace qiro::test {

// avcodec_free_context takes the pointer's address so it can null it; here that only nulls the
// local copy.
void TEncoderContextFree::operator()(AVCodecContext* context) const {
  lib::avcodec_free_context(&context);
}

TEncoderContextPtr NewEncoderContext(TCustomFFmpeg& engine, const std::string& name) {
  // The failure is non-fatal and the function returns null, so callers must ASSERT on the result
  // before using it.
  const AVCodec* codec = lib::avcodec_find_encoder_by_name(name.c_str());
  if (codec == nullptr) {
    ADD_FAILURE() << "no encoder " << name;
    return nullptr;
  }
  TEncoderContextPtr context(lib::avcodec_alloc_context3(codec));
  // Generic options go first so that the explicit field assignments below win over anything they
  // set for size, rate or formats.
  engine.ApplyEncoderOptions(context.get());
  const TOptionState& state = engine.State();
  if (codec->type == AVMEDIA_TYPE_VIDEO) {
    // A size of zero or less means no input supplied one; the fallback is 64x48.
    context->width = state.frameWidth > 0 ? state.frameWidth : 64;
    context->height = state.frameHeight > 0 ? state.frameHeight : 48;
    // The rate falls back to 25/1 when its numerator is not positive, and the time base is its
    // reciprocal; for example, 30000/1001 gives a time_base of 1001/30000.
    const AVRational rate = state.frameRate.num > 0 ? state.frameRate : AVRational{25, 1};
    context->time_base = AVRational{rate.den, rate.num};
    context->framerate = rate;
    // AV_PIX_FMT_NONE in the state means no pixel format is pending, so the encoder's first listed
    // format is used.
    context->pix_fmt = state.framePixelFormat != AV_PIX_FMT_NONE
                           ? AVPixelFormat(state.framePixelFormat)
                           : codec->pix_fmts[0];
  } else if (codec->type == AVMEDIA_TYPE_AUDIO) {
    // Audio parameters are taken as they stand, with no fallbacks. A time base of 1/rate makes one
    // tick per sample; for example, 48000 gives 1/48000.
    context->sample_rate = state.audioSampleRate;
    lib::av_channel_layout_default(&context->ch_layout, state.audioChannels);
    context->sample_fmt = codec->sample_fmts[0];
    context->time_base = AVRational{1, state.audioSampleRate};
  }
  return context;
}

namespace {

// Finds the "options: " marker and reads up to the next NUL. The text is split on whitespace and
// each word is cut at its first '='. For example, "options: cabac=1 ref=3\0" gives {cabac: 1, ref:
// 3}. Words without '=' are dropped, and a repeated key keeps its last value.
std::map<std::string, std::string> ParseSettings(const std::uint8_t* data, int size) {
  std::map<std::string, std::string> settings;
  const std::string_view bytes(reinterpret_cast<const char*>(data), std::size_t(size));
  const std::size_t at = bytes.find("options: ");
  if (at == std::string_view::npos)
    return settings;
  const std::size_t end = bytes.find('\0', at);
  // The 9 is the length of "options: ". When no NUL follows, end is npos and substr clamps the
  // length to the end of the buffer.
  std::istringstream words(std::string(bytes.substr(at + 9, end - at - 9)));
  std::string word;
  while (words >> word) {
    const std::size_t equals = word.find('=');
    if (equals != std::string::npos)
      settings[word.substr(0, equals)] = word.substr(equals + 1);
  }
  return settings;
}

}  // namespace

std::map<std::string, std::string> EncodeAndReadX264Settings(AVCodecContext* context) {
  // The settings may already be in the global header. A frame is encoded only when the extradata
  // holds none.
  if (context->extradata_size > 0) {
    auto settings = ParseSettings(context->extradata, context->extradata_size);
    if (!settings.empty())
      return settings;
  }
  TFramePtr frame(lib::av_frame_alloc());
  frame->format = context->pix_fmt;
  frame->width = context->width;
  frame->height = context->height;
  if (lib::av_frame_get_buffer(frame.get(), 0) < 0)
    return {};
  // Fills up to three planes with the mid value 128, stopping at the first null plane. Chroma
  // planes get half the rows rounded up (height 48 gives 24, 49 gives 25), and linesize is used so
  // that row padding is covered too.
  for (int plane = 0; plane < 3 && frame->data[plane] != nullptr; ++plane) {
    const int rows = plane == 0 ? context->height : (context->height + 1) / 2;
    std::memset(frame->data[plane], 128, std::size_t(frame->linesize[plane]) * std::size_t(rows));
  }
  frame->pts = 0;
  // Sending null right after the frame flushes the encoder, so its packet comes out despite any
  // lookahead. A send failure shows up as a receive error below, which returns an empty map.
  lib::avcodec_send_frame(context, frame.get());
  lib::avcodec_send_frame(context, nullptr);
  TPacketPtr packet(lib::av_packet_alloc());
  if (lib::avcodec_receive_packet(context, packet.get()) < 0)
    return {};
  // Only the first packet is searched.
  return ParseSettings(packet->data, packet->size);
}

// A count of zero gives an empty vector; for example, (5, 3) gives 5, 6, 7.
std::vector<int> Counting(int first, int count) {
  std::vector<int> numbers(std::size_t(count), 0);
  for (int i = 0; i < count; ++i)
    numbers[std::size_t(i)] = first + i;
  return numbers;
}

TFileSizeLimit::TFileSizeLimit(rlim_t bytes) {
  // The current limits are saved first so that the destructor can put them back.
  getrlimit(RLIMIT_FSIZE, &before_);
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of terminating the
  // process.
  previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = before_;
  // Only the soft limit changes; the hard limit is kept as it was.
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

TFileSizeLimit::~TFileSizeLimit() {
  // Both the limit and the signal disposition are restored, in the reverse order of the
  // constructor.
  setrlimit(RLIMIT_FSIZE, &before_);
  std::signal(SIGXFSZ, previousHandler_);
}

}  // namespace qiro::test
