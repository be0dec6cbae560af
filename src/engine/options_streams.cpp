// Audio, subtitle, bitstream-filter and preset options, and the rules the option families share.
#include "engine/ffmpeg_exception.h"
#include "engine/option_table.h"
#include "media/entry_points.h"
#include "media/logger.h"

namespace qiro {

namespace handlers {

// An empty value changes nothing and keeps the earlier codec choice.
void CodecChoice(TStreamChoice& choice, const std::string& value) {
  if (value.empty())
    return;
  choice.codecName.clear();
  // The last choice wins: naming a codec after "copy" encodes again.
  choice.streamCopy = value == "copy";
  // Example: "copy" followed by a codec name leaves streamCopy false with the name stored. The
  // reverse order clears the name and sets streamCopy.
  if (!choice.streamCopy)
    choice.codecName = value;
}

void BitRate(TCustomFFmpeg& engine, const std::string& name, const std::string& value) {
  // OptDefault is applied first, and only when it reports success is the resulting rate read back.
  // An empty name or value returns before the engine is touched.
  if (name.empty() || value.empty() || !engine.OptDefault(name, value))
    return;
  // Names starting with 'a' ("ab") read the audio context. "b" and "vb" read the video one.
  const AVMediaType type = name[0] == 'a' ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO;
  std::int64_t rate = 0;
  if (AVCodecContext* context = engine.Options().CodecContext(type))
    lib::av_opt_get_int(context, "b", 0, &rate);
  // Example: 128, meant as kbit/s, is read as 128 bit/s and triggers the warning. 128000 does not.
  if (rate < 1000) {
    TFFLogger::Instance().Log(
        &engine, llWarning,
        "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s");
  }
}

std::uint32_t FourCharacterTag(const std::string& value, const char* error) {
  if (value.size() != 4)
    throw TAssertionError(error);
  std::uint32_t tag = 0;
  // The first character goes into the lowest byte: "abcd" becomes 'a' | 'b'<<8 | 'c'<<16 |
  // 'd'<<24. That is the little-endian four-character code. Bytes are taken unsigned, so no sign
  // bits spread.
  for (int i = 3; i >= 0; --i)
    tag = (tag << 8) | std::uint8_t(value[std::size_t(i)]);
  return tag;
}

}  // namespace handlers

namespace {

using namespace handlers;
using S = TOptionState;

constexpr char kAudioTagError[] = "audio tag parameter must be 4 chars";
constexpr char kSubtitleTagError[] = "subtitle tag parameter must be 4 chars";

void SampleRate(TCustomFFmpeg& engine, const std::string&, const std::string& value) {
  const int rate = StrToInt(value);
  // Zero and negative rates are ignored, keeping the earlier rate.
  if (rate > 0)
    engine.State().audioSampleRate = rate;
}

void Channels(TCustomFFmpeg& engine, const std::string&, const std::string& value) {
  const int channels = StrToInt(value);
  if (channels > 0)
    engine.State().audioChannels = channels;
}

void SampleFormat(TCustomFFmpeg& engine, const std::string&, const std::string& value) {
  // "list" only logs the names, skipping formats without one, and leaves the chosen format
  // unchanged.
  if (value == "list") {
    for (int format = 0; format < AV_SAMPLE_FMT_NB; ++format) {
      if (const char* name = lib::av_get_sample_fmt_name(AVSampleFormat(format)))
        TFFLogger::Instance().Log(&engine, llInfo, name);
    }
    return;
  }
  // An unknown name is not an error here; it stores whatever av_get_sample_fmt returns for it.
  // NewAudioStream later replaces an unlisted format with the encoder's first one when the encoder
  // lists formats.
  engine.State().audioSampleFormat = lib::av_get_sample_fmt(value.c_str());
}

void BitstreamFilter(TCustomFFmpeg& engine, const std::string& name, const std::string& value) {
  // A value with no name before "=" is ignored without an error.
  if (value.empty() || value[0] == '=')
    return;
  const std::size_t equals = value.find('=');
  TBitstreamFilterSpec filter;
  // "name=args" splits at the first "=". Without "=", the whole value is the name and the
  // arguments stay empty.
  filter.name = value.substr(0, equals);
  if (equals != std::string::npos)
    filter.arguments = value.substr(equals + 1);
  if (lib::av_bsf_get_by_name(filter.name.c_str()) == nullptr)
    throw FFmpegException(Format("Unknown bitstream filter %s", Trim(value).c_str()));
  // Any name other than "vbsf" or "absf" falls to subtitle, which is how "sbsf" is served.
  const AVMediaType type = name == "vbsf"   ? AVMEDIA_TYPE_VIDEO
                           : name == "absf" ? AVMEDIA_TYPE_AUDIO
                                            : AVMEDIA_TYPE_SUBTITLE;
  // Filters pile up in order on that media type's choice until the next NewStream of that type
  // takes them all.
  engine.State().Choice(type).bitstreamFilters.push_back(std::move(filter));
}

void Preset(TCustomFFmpeg& engine, const std::string& name, const std::string& value) {
  engine.ApplyPreset(name, value);
}

constexpr TOptionEntry kStreamOptions[] = {
    {"ab", BitRate},
    {"aframes", MaxFrames<AVMEDIA_TYPE_AUDIO>},
    {"aq", Float<&S::audioQScale>},
    {"ar", SampleRate},
    {"ac", Channels},
    {"an", Disable<AVMEDIA_TYPE_AUDIO>},
    {"acodec", Codec<AVMEDIA_TYPE_AUDIO>},
    {"atag", Tag<AVMEDIA_TYPE_AUDIO, kAudioTagError>},
    {"vol", Int<&S::audioVolume>},
    {"newaudio", NewStream<AVMEDIA_TYPE_AUDIO>},
    {"alang", Language<AVMEDIA_TYPE_AUDIO>},
    {"sample_fmt", SampleFormat},
    {"sn", Disable<AVMEDIA_TYPE_SUBTITLE>},
    {"scodec", Codec<AVMEDIA_TYPE_SUBTITLE>},
    {"newsubtitle", NewStream<AVMEDIA_TYPE_SUBTITLE>},
    {"slang", Language<AVMEDIA_TYPE_SUBTITLE>},
    {"stag", Tag<AVMEDIA_TYPE_SUBTITLE, kSubtitleTagError>},
    {"absf", BitstreamFilter},
    {"vbsf", BitstreamFilter},
    {"sbsf", BitstreamFilter},
    {"apre", Preset},
    {"vpre", Preset},
    {"spre", Preset},
    {"fpre", Preset},
};

}  // namespace

std::span<const TOptionEntry> StreamOptions() {
  return kStreamOptions;
}

}  // namespace qiro
