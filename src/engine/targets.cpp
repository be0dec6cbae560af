/*
 * Sets the options that a VCD, SVCD, DVD or DV target needs, for a PAL, NTSC or film norm. An
 * explicit norm is used as given. Otherwise the norm is detected, first from the pending frame
 * rate, then from the first input video stream whose rate matches a norm, and last from the
 * default text. The chosen target's table row is then applied. Empty texts and a zero preload in
 * the row leave the matching option alone, while the codecs, format, size, rate and sample rate
 * are always set.
 */
#include "engine/targets.h"

#include <array>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/custom_ffmpeg.h"
#include "engine/ffmpeg_exception.h"
#include "engine/option_table.h"
#include "media/logger.h"

namespace qiro {
namespace {

enum TNorm { nmPal, nmNtsc, nmFilm };

// The norm a frame rate stands for, from round(1000 × rate).
std::optional<TNorm> NormOfRate(AVRational rate) {
  if (rate.num <= 0 || rate.den <= 0)
    return std::nullopt;
  // 30000/1001 gives 29970.03, which rounds to 29970 and means NTSC. 24000/1001 rounds to 23976
  // and also counts as NTSC, so detection by rate never yields film.
  const double thousandths = std::nearbyint(1000.0 * rate.num / rate.den);
  if (thousandths == 25000)
    return nmPal;
  if (thousandths == 29970 || thousandths == 23976)
    return nmNtsc;
  return std::nullopt;
}

// The first video stream of the opened inputs whose frame rate names a norm decides. (Streams
// no longer carry a codec time base; their frame rate is what it stood for.)
std::optional<TNorm> NormOfInputs(const TCustomFFmpeg& engine) {
  for (int input = 0; input < engine.InputCount(); ++input) {
    const AVFormatContext* context = engine.Input(input);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
      const AVStream* stream = context->streams[i];
      if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
        continue;
      // The real frame rate is used when its numerator is positive; otherwise the average rate is
      // tried.
      const AVRational rate =
          stream->r_frame_rate.num > 0 ? stream->r_frame_rate : stream->avg_frame_rate;
      if (std::optional<TNorm> norm = NormOfRate(rate))
        return norm;
    }
  }
  return std::nullopt;
}

TNorm DetectNorm(const TCustomFFmpeg& engine, const std::string& defaultNorm) {
  const AVRational rate = engine.State().frameRate;
  // Only a zero denominator throws. A rate with a zero or negative numerator falls through to the
  // inputs.
  if (rate.den == 0)
    throw FFmpegException("frame_rate is invalid.");
  if (std::optional<TNorm> norm = NormOfRate(rate))
    return *norm;
  if (std::optional<TNorm> norm = NormOfInputs(engine))
    return *norm;
  // Any default other than "film" or "ntsc", including an empty one, means PAL.
  return defaultNorm == "film" ? nmFilm : defaultNorm == "ntsc" ? nmNtsc : nmPal;
}

enum TChannelRule { crNone, crStereo, crMonoToStereo };

// What one target sets; empty texts and zero numbers are settings it leaves alone.
struct TTarget {
  std::string_view name;
  std::string_view videoCodec;
  std::string_view audioCodec;
  std::string_view format;
  std::string_view palSize;
  std::string_view ntscSize;  // also FILM
  std::string_view palGop;
  std::string_view otherGop;
  // Rows with fewer than five options leave the trailing pairs empty, and the loop in Apply skips
  // those.
  std::array<std::pair<std::string_view, std::string_view>, 5> videoOptions;  // empty: none
  std::string_view audioBitRate;
  int sampleRate;
  TChannelRule channels;
  std::string_view packetSize;
  std::string_view muxRate;
  float muxPreload;         // 0: unchanged
  std::string_view aspect;  // assumed when none is pending
};

// clang-format off
constexpr TTarget kTargets[] = {
    {"vcd", "mpeg1video", "mp2", "vcd", "352x288", "352x240", "15", "18",
     {{{"b", "1150000"}, {"maxrate", "1150000"}, {"minrate", "1150000"}, {"bufsize", "327680"}}},
     "224000", 44100, crStereo, "2324", "1411200", 0.44f, "4:3"},
    {"svcd", "mpeg2video", "mp2", "svcd", "480x576", "480x480", "15", "18",
     {{{"b", "2040000"}, {"maxrate", "2516000"}, {"minrate", "0"}, {"bufsize", "1835008"},
       {"flags", "+scan_offset"}}},
     "224000", 44100, crMonoToStereo, "2324", "", 0, "4:3"},
    {"dvd", "mpeg2video", "ac3", "dvd", "720x576", "720x480", "15", "18",
     {{{"b", "6000000"}, {"maxrate", "9000000"}, {"minrate", "0"}, {"bufsize", "1835008"}}},
     "448000", 48000, crMonoToStereo, "2048", "10080000", 0, "16:9"},
    {"dv", "", "", "dv", "720x576", "720x480", "", "", {}, "", 48000, crStereo, "", "", 0, ""},
    {"dv50", "", "", "dv", "720x576", "720x480", "", "", {}, "", 48000, crStereo, "", "", 0, ""},
};
// clang-format on

void SetIf(TCustomFFmpeg& engine, std::string_view name, std::string_view value) {
  // Empty values are skipped, so gaps in the table leave the engine's options untouched.
  if (!value.empty())
    engine.OptDefault(std::string(name), std::string(value));
}

void Apply(TCustomFFmpeg& engine, const TTarget& target, TNorm norm) {
  TOptionState& state = engine.State();
  handlers::CodecChoice(state.video, std::string(target.videoCodec));
  handlers::CodecChoice(state.audio, std::string(target.audioCodec));
  engine.SetOption("f", std::string(target.format));
  // NTSC and film share the NTSC size: for example, a dvd target with film gets 720x480.
  engine.SetOption("s", std::string(norm == nmPal ? target.palSize : target.ntscSize));
  if (target.name == "dv" || target.name == "dv50") {
    // dv50 always uses yuv422p. Plain dv uses yuv420p for PAL and yuv411p for NTSC or film.
    engine.SetOption("pix_fmt", target.name == "dv50" ? "yuv422p"
                                : norm == nmPal       ? "yuv420p"
                                                      : "yuv411p");
  }
  engine.SetOption("r", norm == nmPal ? "25" : norm == nmNtsc ? "30000/1001" : "24000/1001");
  // PAL uses palGop and the other norms use otherGop: vcd gets g 15 under PAL and 18 under NTSC.
  // The empty GOP of the DV rows sets nothing.
  SetIf(engine, "g", norm == nmPal ? target.palGop : target.otherGop);
  for (const auto& [name, value] : target.videoOptions) {
    if (!name.empty())
      SetIf(engine, name, value);
  }
  SetIf(engine, "ab", target.audioBitRate);
  // Set even for the DV rows, which fill in no audio codec.
  state.audioSampleRate = target.sampleRate;
  // crMonoToStereo only raises 1 channel to 2, so a 6-channel setting is kept for svcd or dvd.
  // crStereo forces 2 whatever was set.
  if (target.channels == crStereo ||
      (target.channels == crMonoToStereo && state.audioChannels == 1))
    state.audioChannels = 2;
  SetIf(engine, "packetsize", target.packetSize);
  SetIf(engine, "muxrate", target.muxRate);
  if (target.muxPreload != 0)
    state.muxPreload = target.muxPreload;
  // The target's aspect is assumed only while no frame aspect ratio is pending (still 0).
  if (!target.aspect.empty() && state.frameAspectRatio == 0) {
    TFFLogger::Instance().LogFmt(&engine, llInfo, "Assuming %s for aspect ratio",
                                 std::string(target.aspect).c_str());
    engine.SetOption("aspect", std::string(target.aspect));
  }
}

}  // namespace

void ApplyTargetTo(TCustomFFmpeg& engine, const std::string& target, const std::string& norm,
                   const std::string& defaultNorm) {
  TNorm chosen = nmPal;
  if (norm == "pal") {
    chosen = nmPal;
  } else if (norm == "ntsc") {
    chosen = nmNtsc;
  } else if (norm == "film") {
    chosen = nmFilm;
  } else {
    chosen = DetectNorm(engine, defaultNorm);
    if (engine.State().verbose > 0) {
      TFFLogger::Instance().LogFmt(&engine, llVerbose, "Assuming %s for target.",
                                   chosen == nmPal ? "PAL" : "NTSC");
    }
  }
  // The name must match exactly. An unknown name throws only after the norm is settled, so a bad
  // frame rate is reported first.
  for (const TTarget& known : kTargets) {
    if (known.name == target) {
      Apply(engine, known, chosen);
      return;
    }
  }
  throw FFmpegException("Unknown target type");
}

}  // namespace qiro
