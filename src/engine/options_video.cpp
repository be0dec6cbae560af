// Video options.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "engine/ffmpeg_exception.h"
#include "engine/option_table.h"
#include "media/entry_points.h"
#include "media/logger.h"

namespace qiro {
namespace {

using namespace handlers;
using S = TOptionState;

void FrameRate(TCustomFFmpeg& engine, const std::string&, const std::string& value) {
  // An empty value keeps the earlier rate.
  if (value.empty())
    return;
  AVRational rate{0, 0};
  // Both ratios such as "30000/1001" and the library's rate abbreviations are accepted. On failure
  // the stored rate is untouched.
  if (lib::av_parse_video_rate(&rate, value.c_str()) < 0)
    throw FFmpegException("Incorrect frame rate");
  engine.State().frameRate = rate;
}

void FrameSize(TCustomFFmpeg& engine, const std::string&, const std::string& value) {
  if (value.empty())
    return;
  int width = 0;
  int height = 0;
  // "WxH" or a size abbreviation is accepted. Both dimensions are stored together, and only on
  // success.
  if (lib::av_parse_video_size(&width, &height, value.c_str()) < 0)
    throw FFmpegException("Incorrect frame size");
  engine.State().frameWidth = width;
  engine.State().frameHeight = height;
}

void AspectRatio(TCustomFFmpeg& engine, const std::string&, const std::string& value) {
  double ratio = 0;
  // Example: "16:9" gives about 1.778. A height of 0 or below forces 0, which the check below
  // rejects. Without a colon, "1.5" is used directly.
  const std::size_t colon = value.find(':');
  if (colon != std::string::npos) {
    const double width = StrToFloatDef(value.substr(0, colon), 0);
    const double height = StrToFloatDef(value.substr(colon + 1), 0);
    ratio = height <= 0 ? 0 : width / height;
  } else {
    ratio = StrToFloatDef(value, 0);
  }
  // A negative shape cannot be drawn; it would be lost later without a word.
  if (!(ratio > 0))
    throw FFmpegException("Incorrect aspect ratio specification.");
  // Narrowed to float only after the check, so a stored ratio is always positive.
  engine.State().frameAspectRatio = float(ratio);
}

void PixelFormat(TCustomFFmpeg& engine, const std::string&, const std::string& value) {
  // "list" logs every pixel format the library describes and keeps the current choice.
  if (value == "list") {
    for (const AVPixFmtDescriptor* descriptor = lib::av_pix_fmt_desc_next(nullptr);
         descriptor != nullptr; descriptor = lib::av_pix_fmt_desc_next(descriptor)) {
      TFFLogger::Instance().Log(&engine, llInfo, descriptor->name);
    }
    return;
  }
  const AVPixelFormat format = lib::av_get_pix_fmt(value.c_str());
  // Unlike -sample_fmt, an unknown pixel format name is rejected here.
  if (format == AV_PIX_FMT_NONE)
    throw FFmpegException(Format("Unknown pixel format requested: %s", value.c_str()));
  engine.State().framePixelFormat = format;
}

// The crop margins: checked against the current frame size, which they then reduce.
struct TCropSide {
  // Member pointers let the single Crop template write the margin and shrink the matching
  // dimension for all four sides.
  int S::*margin;
  // This is the dimension the margin is taken out of: height for top and bottom, width for left
  // and right.
  int S::*size;
  const char* name;
  const char* error;
};

constexpr char kVerticalCropError[] =
    "Vertical crop dimensions are outside the range of the original image.\n"
    "Remember to crop first and scale second.";
constexpr char kHorizontalCropError[] =
    "Horizontal crop dimensions are outside the range of the original image.\n"
    "Remember to crop first and scale second.";

constexpr TCropSide kCropTop{&S::cropTop, &S::frameHeight, "CropTop", kVerticalCropError};
constexpr TCropSide kCropBottom{&S::cropBottom, &S::frameHeight, "CropBottom", kVerticalCropError};
constexpr TCropSide kCropLeft{&S::cropLeft, &S::frameWidth, "CropLeft", kHorizontalCropError};
constexpr TCropSide kCropRight{&S::cropRight, &S::frameWidth, "CropRight", kHorizontalCropError};

template <const TCropSide& Side>
void Crop(TCustomFFmpeg& engine, const std::string&, const std::string& value) {
  const int margin = StrToInt(value);
  // Zero or negative margins are ignored without a warning.
  if (margin <= 0)
    return;
  TOptionState& state = engine.State();
  // The margin is compared with the size as already reduced by earlier crops. On a height of 100,
  // croptop 60 leaves 40, so a following cropbottom 60 fails.
  if (margin >= state.*Side.size)
    throw FFmpegException(Side.error);
  TFFLogger::Instance().LogFmt(&engine, llWarning, "%s is deprecated in favor of the crop avfilter",
                               Side.name);
  state.*Side.margin = margin;
  // The crop is taken out of the frame size at once, so -s must come before cropping; a later -s
  // overwrites the reduced size.
  state.*Side.size -= margin;
}

void Pad(TCustomFFmpeg&, const std::string&, const std::string&) {
  throw FFmpegException("Please use vfilters=pad");
}

void QualityScale(TCustomFFmpeg& engine, const std::string&, const std::string& value) {
  const double scale = StrToFloat(value);
  // The range is (0, 255]. The negated test also rejects NaN.
  if (!(scale > 0 && scale <= 255))
    throw FFmpegException("qscale must be > 0.0 and <= 255");
  engine.State().videoQScale = float(scale);
}

void Pass(TCustomFFmpeg& engine, const std::string&, const std::string& value) {
  const int pass = StrToInt(value);
  // Only 1 and 2 are accepted; any other number raises before the stored pass changes.
  if (pass != 1 && pass != 2)
    throw FFmpegException("pass number can be only 1 or 2");
  engine.State().pass = pass;
}

// The program's folder, with a trailing separator.
std::string ProgramFolder() {
  std::error_code error;
  // The running executable is found through /proc/self/exe. On failure the folder is empty, so the
  // log name becomes relative to the working directory.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
    return {};
  return program.parent_path().string() + "/";
}

void VideoStatistics(TCustomFFmpeg& engine, const std::string&, const std::string&) {
  // The option's value is ignored. The name comes from the local time: at 14:03:09 it is
  // "vstats_140309.log" in the program's folder. This and -vstats_file write the same field, so
  // whichever comes last wins.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char time[16] = {};
  std::strftime(time, sizeof time, "%H%M%S", &local);
  engine.State().vstatsFileName = Format("%svstats_%s.log", ProgramFolder().c_str(), time);
}

// Frame hook modules took pictures in a layout today's libraries no longer have, so no
// module can be added.
void VideoHook(TCustomFFmpeg&, const std::string&, const std::string& value) {
  throw FFmpegException("Failed to add video hook function: " + value);
}

template <std::optional<TQuantMatrix> S::*Matrix>
void QuantMatrix(TCustomFFmpeg& engine, const std::string&, const std::string& value) {
  // Values are read in base 10 and cut to 16 bits, and text that is not a number reads as 0. Only
  // the commas are checked: 64 values need 63 commas, and text after the 64th value is not looked
  // at.
  TQuantMatrix matrix{};
  const char* at = value.c_str();
  for (int i = 0; i < 64; ++i) {
    char* end = nullptr;
    matrix[std::size_t(i)] = std::uint16_t(std::strtol(at, &end, 10));
    if (i == 63)
      break;
    // The search starts at the current value, so the error names the coefficient after which no
    // comma follows. "1,2" fails at coeff 1.
    const char* comma = std::strchr(at, ',');
    if (comma == nullptr) {
      throw FFmpegException(Format("Syntax error in matrix \"%s\" at coeff %d", value.c_str(), i));
    }
    at = comma + 1;
  }
  // The matrix is stored only after all 64 values are read, so a failed parse keeps the earlier
  // matrix.
  engine.State().*Matrix = matrix;
}

constexpr char kVideoTagError[] = "video tag parameter must be 4 chars";

// "vfilters" and "vf" write the same field. All pad options are rejected in favour of the pad
// filter.
constexpr TOptionEntry kVideoOptions[] = {
    {"b", BitRate},
    {"vb", BitRate},
    {"vframes", MaxFrames<AVMEDIA_TYPE_VIDEO>},
    {"r", FrameRate},
    {"s", FrameSize},
    {"aspect", AspectRatio},
    {"pix_fmt", PixelFormat},
    {"croptop", Crop<kCropTop>},
    {"cropbottom", Crop<kCropBottom>},
    {"cropleft", Crop<kCropLeft>},
    {"cropright", Crop<kCropRight>},
    {"padtop", Pad},
    {"padbottom", Pad},
    {"padleft", Pad},
    {"padright", Pad},
    {"padcolor", Pad},
    {"intra", Flag<&S::intraOnly>},
    {"vn", Disable<AVMEDIA_TYPE_VIDEO>},
    {"vdt", Int<&S::videoDiscard>},
    {"qscale", QualityScale},
    {"rc_override", Text<&S::rcOverride>},
    {"vcodec", Codec<AVMEDIA_TYPE_VIDEO>},
    {"me_threshold", Int<&S::meThreshold>},
    {"sameq", Flag<&S::sameQuality>},
    {"pass", Pass},
    {"passlogfile", Text<&S::passLogFileName>},
    {"deinterlace", Flag<&S::deinterlace>},
    {"psnr", Flag<&S::psnr>},
    {"vstats", VideoStatistics},
    {"vstats_file", Text<&S::vstatsFileName>},
    {"vhook", VideoHook},
    {"vfilters", Text<&S::videoFilters>},
    {"vf", Text<&S::videoFilters>},
    {"intra_matrix", QuantMatrix<&S::intraMatrix>},
    {"inter_matrix", QuantMatrix<&S::interMatrix>},
    {"top", Int<&S::topFieldFirst>},
    {"dc", Int<&S::intraDcPrecision>},
    {"vtag", Tag<AVMEDIA_TYPE_VIDEO, kVideoTagError>},
    {"newvideo", NewStream<AVMEDIA_TYPE_VIDEO>},
    {"vlang", Language<AVMEDIA_TYPE_VIDEO>},
    {"qphist", Flag<&S::qpHistogram>},
    {"force_fps", Flag<&S::forceFrameRate>},
    {"vc", Int<&S::videoChannel>},
    {"tvstd", Text<&S::tvStandard>},
};

}  // namespace

std::span<const TOptionEntry> VideoOptions() {
  return kVideoOptions;
}

}  // namespace qiro
