#include "app/option_builder.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "app/ini_document.h"
#include "app/settings_names.h"

namespace qiro {
namespace {

constexpr std::string_view kAsSource = "as source";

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

// The user's choices for one format, each read with the builder's default.
class TChoices {
 public:
  TChoices(const TGlobalObject& global, int code)
      : file_(global.Settings()), section_(FormatSectionName(code)) {}
  std::string Read(std::string_view key, std::string_view defaultValue) const {
    return file_.ReadString(section_, key, defaultValue);
  }

 private:
  TIniFile file_;
  std::string section_;
};

// "paraVolume": anything but "256" must be a whole number, else the build fails.
void ApplyVolume(const TChoices& choices, TOutputOptions& output) {
  const std::string volume = choices.Read("paraVolume", "3");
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
  if (text != kAsSource && IsInteger(text, value) && (!positiveOnly || value > 0))
    output.AudioChannels = value;
}

void ApplySampleRate(const TChoices& choices, TOutputOptions& output) {
  const std::string text = choices.Read("paraSampleRate", "44100");
  int value = 0;
  if (text != kAsSource && IsInteger(text, value) && value > 0)
    output.AudioSampleRate = value;
}

void ApplyAudioBitrate(const TChoices& choices, TOutputOptions& output) {
  const std::string text = choices.Read("paraAudioBitRate", "128");
  int bits = 0;
  if (text != kAsSource && KilobitsOf(text, bits))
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

struct TSizes {
  int W = 0, H = 0;  // output
  int w = 0, h = 0;  // source
};

void ChooseFrameSize(const std::string& text, const std::string& codec,
                     const TFrameSizeQuestion& ask, TSizes& s) {
  s.W = s.w;
  s.H = s.h;
  if (text == kAsSource)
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

std::string SizeText(int width, int height, char separator) {
  return std::to_string(width) + separator + std::to_string(height);
}

// trunc(x) div 2.
int Half(double x) {
  return int(std::trunc(x)) / 2;
}
// The bar width that centres a picture of size x in D.
int Pad(int D, double x) {
  return ((D - 2 * Half(x)) / 4) * 2;
}

bool AnyMargin(const TlvFilesRecord& row) {
  return row.CropTop > 0 || row.CropLeft > 0 || row.CropBottom > 0 || row.CropRight > 0;
}

// Black bar widths.
struct TBars {
  int t = 0, b = 0, l = 0, r = 0;
};

void ZoomFull(const TlvFilesRecord& row, const TSizes& s, TOutputOptions& output, std::string&) {
  if (AnyMargin(row)) {
    output.CropTop = row.CropTop;
    output.CropBottom = row.CropBottom;
    output.CropLeft = row.CropLeft;
    output.CropRight = row.CropRight;
  }
  output.FrameSize = SizeText(s.W, s.H, 'x');
  output.AspectRatio = SizeText(s.W, s.H, ':');
}

void ZoomLetterbox(const TlvFilesRecord& row, const TSizes& s, TOutputOptions& output,
                   std::string& filters) {
  const auto [W, H, w, h] = s;
  TBars p;
  const auto topBottom = [&](double x) {
    p.t = p.b = Pad(H, x);
    p.l = p.r = 0;
  };
  const auto leftRight = [&](double x) {
    p.l = p.r = Pad(W, x);
    p.t = p.b = 0;
  };
  if (w >= W && H >= h)
    topBottom(h / (double(w) / W));
  if (W >= w && h >= H)
    leftRight(w / (double(h) / H));
  const double a = double(w) / W;
  const double b = double(h) / H;
  if (W >= w && H >= h) {
    if (a > b) {
      topBottom(h / a);
    } else if (a < b) {
      leftRight(w / b);
    } else {
      p.t = p.b = Pad(H, h / a);
      p.l = p.r = Pad(W, w / b);
    }
  }
  if (w >= W && h >= H) {
    if (a > b)
      topBottom(h / a);
    else
      leftRight(w / b);
  }
  if (W == w && H == h)
    p = TBars();

  const int innerW = W - p.l - p.r;
  const int innerH = H - p.t - p.b;
  output.AspectRatio = SizeText(innerW, innerH, ':');
  const std::string pad = "pad=" + SizeText(W, H, ':') + ":" + SizeText(p.l, p.t, ':');
  if (AnyMargin(row)) {
    filters = "crop=" + SizeText(row.CropLeft, row.CropTop, ':') + ":" +
              SizeText(w - row.CropLeft - row.CropRight, h - row.CropTop - row.CropBottom, ':') +
              ",scale=" + SizeText(innerW, innerH, ':') + "," + pad;
  } else {
    output.FrameSize = SizeText(innerW, innerH, 'x');
    filters = pad;
  }
}

// Crops the source symmetrically to 4:3: each side loses half the excess width (or height) of
// the cropped picture, measured in that picture's own units so that what remains is 4:3. Exact
// in integers: (q - 4/3) x height is (3 width - 4 height) / 3.
void ZoomPan(const TlvFilesRecord& row, const TSizes& s, TOutputOptions& output, std::string&) {
  const std::int64_t cw = s.w - row.CropLeft - row.CropRight;
  const std::int64_t ch = s.h - row.CropTop - row.CropBottom;
  const std::int64_t width = s.w - output.CropLeft - output.CropRight;
  const std::int64_t height = s.h - output.CropTop - output.CropBottom;
  if (cw > 0 && ch > 0 && width > 0 && height > 0) {
    if (3 * cw > 4 * ch) {
      const int e = int(std::abs((3 * width - 4 * height) / 3) / 2) + row.CropLeft;
      output.CropLeft = output.CropRight = (e / 2) * 2;
    } else if (3 * cw < 4 * ch) {
      const int e = int(std::abs((4 * height - 3 * width) / 4) / 2) + row.CropTop;
      output.CropTop = output.CropBottom = (e / 2) * 2;
    }
  }
  output.FrameSize = SizeText(s.W, s.H, 'x');
  output.AspectRatio = SizeText(s.W, s.H, ':');
}

void ZoomCenter(const TlvFilesRecord&, const TSizes& s, TOutputOptions& output,
                std::string& filters) {
  const auto [W, H, w, h] = s;
  TBars p;
  output.AspectRatio = SizeText(W, H, ':');
  const auto write = [&](int frameW, int frameH, int padW, int padH, int left, int top) {
    output.FrameSize = SizeText(frameW, frameH, 'x');
    filters = "pad=" + SizeText(padW, padH, ':') + ":" + SizeText(left, top, ':') + ":black";
  };
  // Bars above and below, beside, or both.
  const auto tall = [&](double x) {
    p.t = p.b = Pad(H, x);
    write(W, H - 2 * p.r, w, h + p.t + p.b, 0, p.t);
  };
  const auto wide = [&](double x) {
    p.l = p.r = Pad(W, x);
    write(W - p.l - p.r, H, w + p.l + p.r, h, p.l, 0);
  };
  const auto both = [&](double a, double b) {
    p.t = p.b = Pad(H, h / a);
    p.l = p.r = Pad(W, w / b);
    write(W - p.l - p.r, H - 2 * p.r, w + p.l + p.r, h + p.t + p.b, p.l, p.t);
  };
  if (W <= w && H >= h)
    tall(h / (double(w) / W));
  if (W >= w && H <= h)
    wide(w / (double(h) / H));
  const double a = double(w) / W;
  const double b = double(h) / H;
  const auto choose = [&](bool shrinking) {
    if (a > b && shrinking) {
      // Pads to the output size itself, with the top bar only.
      p.t = Pad(H, h / a);
      write(W, H - 2 * p.r, W, H, 0, p.t);
    } else if (a > b) {
      tall(h / a);
    } else if (a < b) {
      wide(w / b);
    } else {
      both(a, b);
    }
  };
  if (W >= w && H >= h)
    choose(false);
  if (W <= w && H <= h)
    choose(true);
  if (W == w && H == h) {
    output.FrameSize = SizeText(W, H, 'x');
    output.AspectRatio = SizeText(W, H, ':');
  }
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
  const TChoices choices(global, formatCode);
  const std::string format =
      global.Formats().ReadString(FormatSectionName(formatCode), "Format", "null");
  const std::string lowerFormat = Lower(format);
  ApplyDiscTarget(lowerFormat, choices, output);

  const std::string encoder = choices.Read("paraVideoEncoder", "");
  if (TrimBlanks(encoder).empty()) {
    BuildAudioOnly(choices, output, input);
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
    if (bitRate == kAsSource || !IsWholeNumber(bitRate))
      output.VideoBitrate = video.BitRate;
    else if (IsInteger(bitRate, kilobits) && kilobits > 0 && kilobits <= INT_MAX / 1000)
      output.VideoBitrate = kilobits * 1000;

    const std::string frameRate = choices.Read("paraFrameRate", "29.97");
    double rate = 0;
    if (frameRate != kAsSource && IsNumber(frameRate, rate) && rate > 0)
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
}

}  // namespace qiro
