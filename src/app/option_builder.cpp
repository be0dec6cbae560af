#include "app/option_builder.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "app/audio_bitrate_fit.h"
#include "app/format_profile.h"
#include "app/ini_document.h"
#include "app/settings_names.h"
#include "app/value_list.h"
#include "media/logger.h"
#include "media/media_text.h"

namespace qiro {
namespace {

// Disc targets: "Format" lower-cased, `Target`, `TargetNorm`, and for DVDs the full frame that
// makes the picture 16:9.
struct TDiscTarget {
  std::string_view format;
  int target;
  int norm;
  std::string_view wideFrame;  // empty: always 4:3
};
constexpr TDiscTarget kDiscTargets[] = {
    {"ntsc-dvd", 3, 2, "720x480"}, {"pal-dvd", 3, 1, "720x576"}, {"ntsc-vcd", 1, 2, ""},
    {"pal-vcd", 1, 1, ""},         {"ntsc-svcd", 2, 2, ""},      {"pal-svcd", 2, 1, ""},
};

// Encoder values that name the video encoder itself (letter case counts).
constexpr std::string_view kVideoEncoders[] = {
    "mpeg4",   "libxvid", "mpeg1video", "mpeg2video", "msmpeg4", "msmpeg4v1", "msmpeg4v2",
    "huffyuv", "dvvideo", "rawvideo",   "h263p",      "h263",    "rv10",      "rv20",
    "ljpeg",   "mjpeg",   "svq1",       "zlib",       "wmv1",    "wmv2"};

struct TX264Preset {
  std::string_view format;  // lower case
  std::string_view preset;
};
constexpr TX264Preset kX264Presets[] = {
    {"psp", "libx264-psp"}, {"ipod", "libx264-ipod"}, {"ps3", "libx264-ps3"}};
constexpr std::string_view kX264DefaultPreset = "libx264-mp4";

// "Format" values (lower case) that name the output container themselves.
constexpr std::string_view kContainerFormats[] = {"ipod", "3gp", "3g2", "avi",    "psp",
                                                  "mov",  "vcd", "flv", "mpegts", "vob"};

// The frame sizes H.263 takes.
constexpr std::string_view kH263Sizes[] = {"704x576", "352x288", "176x144", "160x120", "128x96"};

template <typename Range, typename Value>
bool Contains(const Range& range, const Value& value) {
  return std::find(std::begin(range), std::end(range), value) != std::end(range);
}

std::string Lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  }
  return result;
}

// The whole text is a decimal whole number (optional sign) that fits an int.
bool IsInteger(std::string_view text, int& value) {
  if (text.starts_with('+') && !text.starts_with("+-"))
    text.remove_prefix(1);
  if (text.empty())
    return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  return error == std::errc() && end == text.data() + text.size();
}

// The whole text is a decimal whole number (optional sign), whatever its size.
bool IsWholeNumber(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-'))
    text.remove_prefix(1);
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The whole text is a decimal number with an optional fraction and exponent.
bool IsNumber(std::string_view text, double& value) {
  std::size_t at = 0;
  const auto digits = [&] {
    const std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
      ++at;
    return at - start;
  };
  if (at < text.size() && (text[at] == '+' || text[at] == '-'))
    ++at;
  std::size_t mantissa = digits();
  if (at < text.size() && text[at] == '.') {
    ++at;
    mantissa += digits();
  }
  if (mantissa == 0)
    return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
      ++at;
    if (digits() == 0)
      return false;
  }
  if (at != text.size())
    return false;
  value = std::strtod(std::string(text).c_str(), nullptr);
  return std::isfinite(value);
}

// kbit/s text × 1000 as bits per second, truncated; nothing when it is not above 0 or does not
// fit the field.
bool KilobitsOf(std::string_view text, int& bits) {
  double number = 0;
  if (!IsNumber(text, number))
    return false;
  const double product = std::trunc(number * 1000);
  if (!(product > 0 && product <= INT_MAX))
    return false;
  bits = int(product);
  return true;
}

// The user's choices for one format. A choice the user's section lacks (a damaged, older or
// hand-edited settings file) is the one a fresh installation stores for the format, taken from
// the profile; only where the profile offers none does the builder's own default apply.
class TChoices {
 public:
  TChoices(const TGlobalObject& global, int code)
      : user_(global.Settings().Read()),
        section_(FormatSectionName(code)),
        fresh_(DefaultChoices(global.Formats().Read(), code, "")) {}
  std::string Read(std::string_view key, std::string_view defaultValue) const {
    if (std::optional<std::string> value = user_.Value(section_, key))
      return std::move(*value);
    for (const auto& [freshKey, value] : fresh_) {
      if (SameName(freshKey, key) && !TrimBlanks(value).empty())
        return value;
    }
    return std::string(defaultValue);
  }

 private:
  TIniDocument user_;
  std::string section_;
  TKeyValues fresh_;
};

// "paraVolume": anything but "256" must be a whole number, else the build fails. A volume that
// was never chosen leaves the sound as it is.
void ApplyVolume(const TChoices& choices, TOutputOptions& output) {
  const std::string volume = choices.Read("paraVolume", "256");
  if (volume == "256")
    return;
  int value = 0;
  if (!ParseIniInteger(volume, value))
    throw std::invalid_argument("'" + volume + "' is not a valid integer value");
  output.AudioVolume = value;
}

void ApplyChannels(const TChoices& choices, TOutputOptions& output, bool positiveOnly) {
  const std::string text = choices.Read("paraChannel", "2");
  int value = 0;
  if (!IsAsSource(text) && IsInteger(text, value) && (!positiveOnly || value > 0))
    output.AudioChannels = value;
}

void ApplySampleRate(const TChoices& choices, TOutputOptions& output) {
  const std::string text = choices.Read("paraSampleRate", "44100");
  int value = 0;
  if (!IsAsSource(text) && IsInteger(text, value) && value > 0)
    output.AudioSampleRate = value;
}

void ApplyAudioBitrate(const TChoices& choices, TOutputOptions& output) {
  const std::string text = choices.Read("paraAudioBitRate", "128");
  int bits = 0;
  if (!IsAsSource(text) && KilobitsOf(text, bits))
    output.AudioBitrate = bits;
}

// A blank encoder name names no encoder: the container's default applies.
void ApplyAudioCodec(std::string codec, TOutputOptions& output) {
  output.AudioCodec = TrimBlanks(codec).empty() ? std::string() : std::move(codec);
}

void BuildAudioOnly(const TChoices& choices, TOutputOptions& output, TInputOptions& input) {
  ApplyAudioCodec(choices.Read("paraAudioEncoder", "libfaac"), output);
  ApplyChannels(choices, output, true);
  ApplySampleRate(choices, output);
  ApplyAudioBitrate(choices, output);
  ApplyVolume(choices, output);
  input.ExtOptions = "vn=1";
  output.DisableVideo = true;
  output.DisableSubtitle = true;
}

void BuildVideoOutputAudio(const TChoices& choices, TOutputOptions& output) {
  std::string codec = choices.Read("paraAudioEncoder", "");
  if (codec == "libamr_nb")
    codec = "libopencore_amrnb";
  if (TrimBlanks(codec).empty())
    output.DisableAudio = true;
  ApplyAudioCodec(std::move(codec), output);
  ApplyChannels(choices, output, false);
  ApplyVolume(choices, output);
  ApplySampleRate(choices, output);
  ApplyAudioBitrate(choices, output);
}

// A bit rate the audio encoder refuses at the chosen sample rate and channel count (or the
// source's, where the choice keeps them) gives way to the nearest of the format's list that it
// takes, with a log line.
void FitAudioBitrateToEncoder(const TGlobalObject& global, int formatCode, TAVProbe& probe,
                              TOutputOptions& output) {
  if (output.AudioCodec.empty() || output.DisableAudio || output.AudioBitrate <= 0)
    return;
  TAudioStreamInfo source;
  if ((output.AudioSampleRate <= 0 || output.AudioChannels <= 0) && probe.AudioStreamCount > 0)
    probe.GetAudioStreamInfo(-1, source);
  const int sampleRate = output.AudioSampleRate > 0 ? output.AudioSampleRate : source.SampleRate;
  const int channels = output.AudioChannels > 0 ? output.AudioChannels : source.Channels;
  std::vector<int> offered;
  const TValueList list = SplitValueList(
      global.Formats().ReadString(FormatSectionName(formatCode), "AudioBitRate", "null"), false);
  for (const std::string& item : list.items) {
    int bits = 0;
    if (KilobitsOf(item, bits))
      offered.push_back(bits);
  }
  const int fitted =
      FitAudioBitrate(output.AudioCodec, sampleRate, channels, output.AudioBitrate, offered);
  if (fitted == output.AudioBitrate)
    return;
  TFFLogger::Instance().LogFmt(
      nullptr, llWarning, "%s does not take %g kbit/s at %d Hz with %d channel(s); %g kbit/s used",
      output.AudioCodec.c_str(), output.AudioBitrate / 1000.0, sampleRate, channels,
      fitted / 1000.0);
  output.AudioBitrate = fitted;
}

void ApplyDiscTarget(const std::string& format, const TChoices& choices, TOutputOptions& output) {
  for (const TDiscTarget& disc : kDiscTargets) {
    if (disc.format != format)
      continue;
    output.Target = disc.target;
    output.TargetNorm = disc.norm;
    const bool wide =
        !disc.wideFrame.empty() && choices.Read("paraVideoSize", "null") == disc.wideFrame;
    output.AspectRatio = wide ? "16:9" : "4:3";
    return;
  }
}

void ApplyVideoCodec(const std::string& encoder, const std::string& format,
                     TOutputOptions& output) {
  if (Contains(kVideoEncoders, encoder)) {
    output.VideoCodec = encoder;
    if (encoder == "mpeg2video")
      output.Target = 3;
  } else if (encoder == "libx264") {
    output.VideoCodec = encoder;
    output.VideoPreset = kX264DefaultPreset;
    for (const TX264Preset& preset : kX264Presets) {
      if (preset.format == format)
        output.VideoPreset = preset.preset;
    }
  }
}

// A size part that is a positive integer, else the source's.
int SizePartOr(std::string_view text, int source) {
  int value = 0;
  return IsInteger(text, value) && value > 0 ? value : source;
}

int EvenSize(int size) {
  return size > 2 ? size & ~1 : size;
}

struct TSizes {
  int W = 0, H = 0;  // output
  int w = 0, h = 0;  // source
};

void ReadFrameSize(const std::string& text, const std::string& codec, const TFrameSizeQuestion& ask,
                   TSizes& s) {
  s.W = s.w;
  s.H = s.h;
  if (IsAsSource(text))
    return;
  const std::size_t x = text.find('x');
  if (x != std::string::npos && x > 0 && x + 1 < text.size()) {
    s.W = SizePartOr(std::string_view(text).substr(0, x), s.w);
    s.H = SizePartOr(std::string_view(text).substr(x + 1), s.h);
    if (Lower(codec) == "h263" && !Contains(kH263Sizes, text)) {
      if (s.W > 352) {
        s.W = 704;
        s.H = 576;
      } else if (s.W > 176) {
        s.W = 352;
        s.H = 288;
      }
    }
  } else if (ask && ask(kFrameSizeQuestion)) {
    s.W = 320;
    s.H = 240;
  }
}

void ChooseFrameSize(const std::string& text, const std::string& codec,
                     const TFrameSizeQuestion& ask, TSizes& s) {
  ReadFrameSize(text, codec, ask, s);
  // Subsampled chroma (every offered encoder's, and the bars' filter) needs even sizes, as the
  // settings dialog asks of typed ones: an odd source kept as it is loses its last row or
  // column.
  s.W = EvenSize(s.W);
  s.H = EvenSize(s.H);
}

std::string SizeText(int width, int height, char separator) {
  return std::to_string(width) + separator + std::to_string(height);
}

// trunc(x) div 2.
int Half(double x) {
  return int(std::trunc(x)) / 2;
}
// The bar width on each side that centres a picture of extent x in D, even so that the
// subsampled chroma stays aligned; at least 2 pixels of picture remain.
int Pad(int D, double x) {
  return std::min(((D - 2 * Half(x)) / 4) * 2, std::max(0, ((D - 2) / 4) * 2));
}

bool AnyMargin(const TlvFilesRecord& row) {
  return row.CropTop > 0 || row.CropLeft > 0 || row.CropBottom > 0 || row.CropRight > 0;
}

// The engine removes the output's crop margins first, then scales to `FrameSize` (whose shape
// `AspectRatio` gives), then runs `VideoFilters`. Every mode leaves the row's margins to the
// crop fields, so they are cut once, and works on the picture that remains.
void CropByMargins(const TlvFilesRecord& row, TOutputOptions& output) {
  if (!AnyMargin(row))
    return;
  output.CropTop = row.CropTop;
  output.CropBottom = row.CropBottom;
  output.CropLeft = row.CropLeft;
  output.CropRight = row.CropRight;
}

// The source picture less the row's margins (the whole source when they leave nothing; the
// engine then refuses the crop itself).
struct TPictureSize {
  int width = 0, height = 0;
};
TPictureSize CroppedPicture(const TlvFilesRecord& row, const TSizes& s) {
  const int width = s.w - row.CropLeft - row.CropRight;
  const int height = s.h - row.CropTop - row.CropBottom;
  if (width > 0 && height > 0)
    return {width, height};
  return {s.w, s.h};
}

// Black bar widths.
struct TBars {
  int t = 0, b = 0, l = 0, r = 0;
};

// The bars that fit the whole picture into the output frame with its shape kept: above and
// below a picture wider than the frame, beside a taller one.
TBars FitBars(const TSizes& s, TPictureSize picture) {
  TBars p;
  const std::int64_t wide = std::int64_t(picture.width) * s.H;
  const std::int64_t tall = std::int64_t(picture.height) * s.W;
  if (wide > tall)
    p.t = p.b = Pad(s.H, double(picture.height) * s.W / picture.width);
  else if (wide < tall)
    p.l = p.r = Pad(s.W, double(picture.width) * s.H / picture.height);
  return p;
}

void ZoomFull(const TlvFilesRecord& row, const TSizes& s, TOutputOptions& output, std::string&) {
  CropByMargins(row, output);
  output.FrameSize = SizeText(s.W, s.H, 'x');
  output.AspectRatio = SizeText(s.W, s.H, ':');
}

// Letterbox and centre: the picture scaled to the inner size with square pixels, then padded
// with black to the output size.
void ZoomFit(const TlvFilesRecord& row, const TSizes& s, TOutputOptions& output,
             std::string& filters, std::string_view padColour) {
  CropByMargins(row, output);
  const TBars p = FitBars(s, CroppedPicture(row, s));
  const int innerW = s.W - p.l - p.r;
  const int innerH = s.H - p.t - p.b;
  output.FrameSize = SizeText(innerW, innerH, 'x');
  output.AspectRatio = SizeText(innerW, innerH, ':');
  filters = "pad=" + SizeText(s.W, s.H, ':') + ":" + SizeText(p.l, p.t, ':');
  if (!padColour.empty())
    filters += ":" + std::string(padColour);
}

void ZoomLetterbox(const TlvFilesRecord& row, const TSizes& s, TOutputOptions& output,
                   std::string& filters) {
  ZoomFit(row, s, output, filters, "");
}

void ZoomCenter(const TlvFilesRecord& row, const TSizes& s, TOutputOptions& output,
                std::string& filters) {
  ZoomFit(row, s, output, filters, "black");
}

// Pan and scan: crops the picture to the output's shape, each side keeping its own margin plus
// half the excess (even, for the subsampled chroma), and scales what remains to the output.
void ZoomPan(const TlvFilesRecord& row, const TSizes& s, TOutputOptions& output, std::string&) {
  CropByMargins(row, output);
  const TPictureSize picture = CroppedPicture(row, s);
  const std::int64_t wide = std::int64_t(picture.width) * s.H;
  const std::int64_t tall = std::int64_t(picture.height) * s.W;
  // The extent of the other side that has the output's shape, to the nearest even number.
  const auto kept = [](std::int64_t area, int divisor, int limit) {
    const int extent = int((area + divisor) / (2 * std::int64_t(divisor)) * 2);
    return std::clamp(extent, std::min(2, limit), limit);
  };
  const auto cut = [](int excess, int& first, int& second) {
    const int half = (excess / 4) * 2;
    first += half;
    second += excess - half;
  };
  if (wide > tall) {
    const int excess = picture.width - kept(std::int64_t(picture.height) * s.W, s.H, picture.width);
    cut(excess, output.CropLeft, output.CropRight);
  } else if (wide < tall) {
    const int excess =
        picture.height - kept(std::int64_t(picture.width) * s.H, s.W, picture.height);
    cut(excess, output.CropTop, output.CropBottom);
  }
  output.FrameSize = SizeText(s.W, s.H, 'x');
  output.AspectRatio = SizeText(s.W, s.H, ':');
}

using TZoom = void (*)(const TlvFilesRecord&, const TSizes&, TOutputOptions&, std::string&);
struct TZoomMode {
  std::string_view name;
  TZoom apply;
};
constexpr TZoomMode kZoomModes[] = {
    {"full", ZoomFull}, {"lbox", ZoomLetterbox}, {"pan", ZoomPan}, {"center", ZoomCenter}};

}  // namespace

void BuildOutputOptions(const TlvFilesRecord& row, int formatCode, TOutputOptions& output,
                        TAVProbe& probe, TInputOptions& input, const TGlobalObject& global,
                        const TFrameSizeQuestion& ask) {
  if (!global.Formats().SectionExists(FormatSectionName(formatCode))) {
    throw std::invalid_argument(
        Format("there is no output format with the code %d in the format profile file %s",
               formatCode, global.Formats().FileName().c_str()));
  }
  const TChoices choices(global, formatCode);
  const std::string format =
      global.Formats().ReadString(FormatSectionName(formatCode), "Format", "null");
  const std::string lowerFormat = Lower(format);
  ApplyDiscTarget(lowerFormat, choices, output);

  const std::string encoder = choices.Read("paraVideoEncoder", "");
  if (TrimBlanks(encoder).empty()) {
    BuildAudioOnly(choices, output, input);
    FitAudioBitrateToEncoder(global, formatCode, probe, output);
    return;
  }
  ApplyVideoCodec(encoder, lowerFormat, output);

  std::string filters;
  TVideoStreamInfo video;
  if (probe.VideoStreamCount < 1) {
    output.DisableVideo = true;
  } else {
    // Facts the probe cannot give stay -1: the source's bit rate is then unset and the zoom
    // skipped.
    probe.GetVideoStreamInfo(probe.FirstVideoStream, video);
    const std::string bitRate = choices.Read("paraVideoBitRate", "512");
    int kilobits = 0;
    if (IsAsSource(bitRate) || !IsWholeNumber(bitRate))
      output.VideoBitrate = video.BitRate;
    else if (IsInteger(bitRate, kilobits) && kilobits > 0 && kilobits <= INT_MAX / 1000)
      output.VideoBitrate = kilobits * 1000;

    const std::string frameRate = choices.Read("paraFrameRate", "29.97");
    double rate = 0;
    if (!IsAsSource(frameRate) && IsNumber(frameRate, rate) && rate > 0)
      output.FrameRate = frameRate;

    if (Contains(kContainerFormats, lowerFormat))
      output.FileFormat = format;

    TSizes sizes;
    sizes.w = video.Width;
    sizes.h = video.Height;
    ChooseFrameSize(choices.Read("paraVideoSize", "null"), output.VideoCodec, ask, sizes);

    for (int* crop : {&output.CropTop, &output.CropBottom, &output.CropLeft, &output.CropRight}) {
      if (*crop == -1)
        *crop = 0;
    }
    // The zoom arithmetic divides by every size; an unknown size leaves the picture as it is.
    if (sizes.W > 0 && sizes.H > 0 && sizes.w > 0 && sizes.h > 0) {
      for (const TZoomMode& mode : kZoomModes) {
        if (mode.name == row.ZoomMode)
          mode.apply(row, sizes, output, filters);
      }
    }
  }

  // An empty chain adds nothing (a dangling "," would break the filter graph).
  if (!filters.empty())
    output.VideoFilters =
        output.VideoFilters.empty() ? filters : output.VideoFilters + "," + filters;

  BuildVideoOutputAudio(choices, output);
  FitAudioBitrateToEncoder(global, formatCode, probe, output);
}

}  // namespace qiro
