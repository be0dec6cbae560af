/*
 * Tells what a media container holds, from a file it opens itself (owning the context) or from a
 * context another component opened (not owning it). Open, AttachContext and Close all finish in
 * Refresh, which resets the public summary counts to -1 and then recounts them from the current
 * context. The Get and Is methods read that context and those counts. On failure they go through
 * ReportError, which both logs the text and keeps it as LastError(). GetInfoText builds a readable
 * report from the same pieces, listing streams under their programs first and then any streams
 * left over.
 */
#include "media/probe.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <vector>

#include "media/av_ptr.h"
#include "media/display_rotation.h"
#include "media/entry_points.h"
#include "media/file_util.h"
#include "media/loader.h"
#include "media/logger.h"
#include "media/media_io.h"
#include "media/media_text.h"
#include "media/unicode_protocol.h"

namespace qiro {
namespace {

// Text reported by every query called while no container is open.
constexpr char kFileNotLoaded[] = "file not loaded.";
// The target time base for rescaling stream times to microseconds.
constexpr AVRational kMicroseconds = {1, 1000000};

// Streams of old files may carry a zero denominator; repaired in place before any conversion.
AVRational RepairedTimeBase(AVStream* stream) {
  // The stream itself is changed, so later readers see the repaired base. For example, 1/0 becomes
  // 1/1 and 0/0 becomes 0/1.
  if (stream->time_base.den == 0) {
    stream->time_base.den = stream->time_base.num != 0 ? stream->time_base.num : 1;
  }
  return stream->time_base;
}

std::int32_t ClampToInt32(std::int64_t value) {
  // For example, a 5 000 000 000 bit/s rate comes out as 2147483647.
  if (value > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  return std::int32_t(value);
}

// The leading decimal number of a tag such as "2010-05-01" or "3/12", or 0.
std::int32_t LeadingNumber(const std::string& text) {
  // atol stops at the first non-digit, so "2010-05-01" gives 2010, "3/12" gives 3, and text
  // without a leading number gives 0.
  return std::int32_t(std::atol(text.c_str()));
}

const char* DisplayKey(const char* key) {
  // Maps ID3 frame identifiers, four-letter and three-letter, to readable names. Keys not in the
  // table are shown as they are.
  static constexpr std::pair<const char*, const char*> kDisplayKeys[] = {
      {"TALB", "album"},     {"TAL", "album"},      {"TCOM", "composer"},  {"TCON", "genre"},
      {"TCO", "genre"},      {"TCOP", "copyright"}, {"TDRL", "date"},      {"TENC", "encoder"},
      {"TEN", "encoder"},    {"TIT2", "title"},     {"TT2", "title"},      {"TLAN", "language"},
      {"TPE1", "artist"},    {"TP1", "artist"},     {"TPOS", "disc"},      {"TPUB", "publisher"},
      {"TRCK", "track"},     {"TRK", "track"},      {"TSOA", "albumsort"}, {"TSOP", "authorsort"},
      {"TSOT", "titlesort"}, {"TYER", "year"},
  };
  for (const auto& [tag, display] : kDisplayKeys) {
    if (std::string_view(tag) == key)
      return display;
  }
  return key;
}

// "Metadata:" and one line per tag; nothing when the only tag is the language.
void AppendMetadata(std::vector<std::string>& lines, const std::string& prefix,
                    const AVDictionary* metadata) {
  const int count = lib::av_dict_count(metadata);
  if (count == 0)
    return;
  // The language is shown on the stream line, so a dictionary holding only the language adds no
  // block.
  if (count == 1 && lib::av_dict_get(metadata, "language", nullptr, 0) != nullptr)
    return;
  lines.push_back(prefix + "Metadata:");
  const AVDictionaryEntry* tag = nullptr;
  // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so this walks the whole
  // dictionary in order.
  while ((tag = lib::av_dict_get(metadata, "", tag, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
    if (std::string_view(tag->key) == "language")
      continue;
    lines.push_back(Format("%s  %-16s: %s", prefix.c_str(), DisplayKey(tag->key), tag->value));
  }
}

std::string RateGroup(AVRational rate, const char* unit) {
  const double x = av_q2d(rate);
  // The rate in hundredths chooses the format. 29.97 gives 2997, which is not a whole number, so
  // "29.97". 25 gives 2500, so "25". 90000 gives 9000000, a multiple of 100000, so "90k".
  const long long v = std::llrint(x * 100);
  if (v % 100 != 0)
    return Format(", %3.2f %s", x, unit);
  if (v % 100000 != 0)
    return Format(", %1.0f %s", x, unit);
  return Format(", %1.0fk %s", x / 1000, unit);
}

bool HasRate(AVRational rate) {
  // A zero numerator or denominator means the rate is not set.
  return rate.num != 0 && rate.den != 0;
}

}  // namespace

void TCustomAVProbe::CheckLibraries() const {
  static constexpr std::pair<TLibraryId, const char*> kRequired[] = {
      {LibAVCodec, "LibAVCodec not loaded."},
      {LibAVFormat, "LibAVFormat not loaded."},
      {LibAVUtil, "LibAVUtil not loaded."},
      {LibSwScale, "LibSwScale not loaded."},
  };
  // The order of the table decides which missing library is named when several are missing.
  for (const auto& [id, message] : kRequired) {
    if (!FFLoader().IsLoaded(id))
      throw std::runtime_error(message);
  }
}

void TCustomAVProbe::ReportError(int level, const std::string& text) {
  TFFLogger::Instance().Log(this, NumberToLogLevel(level), text);
  lastError_ = text;
}

bool TCustomAVProbe::Open(const std::string& fileName, const std::string& formatName) {
  // Checked before Close, so a missing library raises without dropping the file that is currently
  // open.
  CheckLibraries();
  Close();
  const AVInputFormat* format = nullptr;
  if (!formatName.empty()) {
    format = lib::av_find_input_format(formatName.c_str());
    if (format == nullptr) {
      // This failure is only stored, not logged.
      lastError_ = "Unknown input format: " + formatName;
      return false;
    }
  }
  AVFormatContext* context = lib::avformat_alloc_context();
  if (context == nullptr) {
    ReportError(AV_LOG_ERROR, ErrorToText(fileName, AVERROR(ENOMEM)));
    return false;
  }
  // The flag is set on the context before opening so that it applies to the opening reads.
  context->flags |= AVFMT_FLAG_NONBLOCK;
  const int opened = OpenInputFile(&context, WrapFileName(fileName), format, nullptr);
  if (opened < 0) {
    ReportError(AV_LOG_ERROR, ErrorToText(fileName, opened));
    // context_ is not set yet, so this Close only resets the probe state.
    Close();
    return false;
  }
  context_ = context;
  // The context is owned from here on, so the Close after a failed probe below also closes the
  // file.
  ownsContext_ = true;
  if (lib::avformat_find_stream_info(context_, nullptr) < 0) {
    lastError_ = fileName + ": could not find codec parameters";
    Close();
    return false;
  }
  Refresh();
  // Stays empty when the format was detected rather than named.
  forcedFormat_ = formatName;
  return true;
}

void TCustomAVProbe::AttachContext(AVFormatContext* context) {
  CheckLibraries();
  Close();
  context_ = context;
  // Not owned, so Close forgets the context without closing it.
  ownsContext_ = false;
  Refresh();
}

void TCustomAVProbe::Close() {
  forcedFormat_.clear();
  // Only an owned context is closed. An attached context is just dropped.
  if (context_ != nullptr && ownsContext_)
    CloseInputFile(&context_);
  context_ = nullptr;
  ownsContext_ = false;
  Refresh();
}

void TCustomAVProbe::Refresh() {
  FileSize = -1;
  StreamCount = ProgramCount = AudioStreamCount = VideoStreamCount = SubtitleStreamCount = -1;
  FirstAudioStream = FirstVideoStream = FirstSubtitleStream = -1;
  if (context_ == nullptr)
    return;

  // The I/O size comes first when it is positive. Otherwise the size on disk is used, and when
  // both are unknown the I/O value, zero or negative, is kept.
  const std::int64_t ioSize = context_->pb != nullptr ? lib::avio_size(context_->pb) : -1;
  const std::int64_t fileSize = FileSizeOf(GetFileName());
  FileSize = ioSize > 0 ? ioSize : fileSize >= 0 ? fileSize : ioSize;

  StreamCount = int(context_->nb_streams);
  ProgramCount = int(context_->nb_programs);
  AudioStreamCount = VideoStreamCount = SubtitleStreamCount = 0;
  for (int i = 0; i < StreamCount; ++i) {
    switch (context_->streams[i]->codecpar->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        // The count before incrementing is 0 only for the first stream of its type, so only that
        // stream's index is recorded.
        if (VideoStreamCount++ == 0)
          FirstVideoStream = i;
        break;
      case AVMEDIA_TYPE_AUDIO:
        if (AudioStreamCount++ == 0)
          FirstAudioStream = i;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        if (SubtitleStreamCount++ == 0)
          FirstSubtitleStream = i;
        break;
      default:
        break;
    }
  }
}

bool TCustomAVProbe::GetFileStreamInfo(TFileStreamInfo& info) {
  // Reset first, so a failed call leaves every field at its default.
  info = TFileStreamInfo{};
  if (context_ == nullptr) {
    ReportError(AV_LOG_WARNING, kFileNotLoaded);
    return false;
  }
  const AVDictionary* tags = context_->metadata;
  info.StartTime = context_->start_time == AV_NOPTS_VALUE ? -1 : context_->start_time;
  info.Duration = context_->duration == AV_NOPTS_VALUE ? -1 : context_->duration;
  info.BitRate = ClampToInt32(context_->bit_rate);
  // Today's containers keep these as tags.
  std::int64_t created = 0;
  const std::string creation = MetadataValue(tags, "creation_time", "");
  // The tag is parsed as a date into microseconds since 1970 and then cut to seconds. 0, not -1,
  // means the tag is missing or could not be parsed.
  info.Timestamp = !creation.empty() && lib::av_parse_time(&created, creation.c_str(), 0) >= 0
                       ? created / 1000000
                       : 0;
  // The year tag comes first. Without it, the leading number of the date tag is used.
  info.Year = LeadingNumber(MetadataValue(tags, "year", MetadataValue(tags, "date", "")));
  info.Track = LeadingNumber(MetadataValue(tags, "track", ""));
  info.Title = MetadataValue(tags, "title", "");
  // Falls back to the artist tag when there is no author tag.
  info.Author = MetadataValue(tags, "author", MetadataValue(tags, "artist", ""));
  info.Copyright = MetadataValue(tags, "copyright", "");
  info.Comment = MetadataValue(tags, "comment", "");
  info.Album = MetadataValue(tags, "album", "");
  info.Genre = MetadataValue(tags, "genre", "");
  return true;
}

AVStream* TCustomAVProbe::StreamOfKind(int index, AVMediaType type) {
  // Used only in the error texts.
  const char* kind = type == AVMEDIA_TYPE_AUDIO ? "audio" : "video";
  if (context_ == nullptr) {
    ReportError(AV_LOG_WARNING, kFileNotLoaded);
    return nullptr;
  }
  if (index < 0) {
    // A negative index asks for the first stream of the type, taken from the counts Refresh made.
    index = type == AVMEDIA_TYPE_AUDIO ? FirstAudioStream : FirstVideoStream;
    if (index < 0) {
      ReportError(AV_LOG_ERROR, Format("no %s stream.", kind));
      return nullptr;
    }
  }
  if (index >= StreamCount) {
    ReportError(AV_LOG_ERROR, Format("stream index #%d is invalid.", index));
    return nullptr;
  }
  AVStream* stream = context_->streams[index];
  if (stream->codecpar->codec_type != type) {
    ReportError(AV_LOG_ERROR, Format("stream #%d is not %s stream.", index, kind));
    return nullptr;
  }
  return stream;
}

void TCustomAVProbe::FillStreamInfo(AVStream* stream, TMediaStreamInfo& info) {
  const AVRational timeBase = RepairedTimeBase(stream);
  info.Language = MetadataValue(stream->metadata, "language", "");
  info.CodecName = CodecToText(stream->codecpar, false);
  // The raw values may be AV_NOPTS_VALUE, while the microsecond fields keep -1 when unset. For
  // example, a start of 90000 in 1/90000 gives 1000000 µs.
  info.StartTimeTB = stream->start_time;
  if (stream->start_time != AV_NOPTS_VALUE) {
    info.StartTime = lib::av_rescale_q(stream->start_time, timeBase, kMicroseconds);
  }
  info.DurationTB = stream->duration;
  if (stream->duration != AV_NOPTS_VALUE) {
    info.Duration = lib::av_rescale_q(stream->duration, timeBase, kMicroseconds);
  }
  info.BitRate = ClampToInt32(stream->codecpar->bit_rate);
}

bool TCustomAVProbe::GetAudioStreamInfo(int index, TAudioStreamInfo& info) {
  info = TAudioStreamInfo{};
  AVStream* stream = StreamOfKind(index, AVMEDIA_TYPE_AUDIO);
  if (stream == nullptr)
    return false;
  FillStreamInfo(stream, info);
  info.Channels = stream->codecpar->ch_layout.nb_channels;
  info.SampleRate = stream->codecpar->sample_rate;
  info.SampleFormat = stream->codecpar->format;
  return true;
}

bool TCustomAVProbe::GetVideoStreamInfo(int index, TVideoStreamInfo& info) {
  info = TVideoStreamInfo{};
  AVStream* stream = StreamOfKind(index, AVMEDIA_TYPE_VIDEO);
  if (stream == nullptr)
    return false;
  FillStreamInfo(stream, info);
  const AVCodecParameters* codec = stream->codecpar;
  // The picture as it is shown: a quarter turn swaps its sides and its pixels' shape.
  const bool turned = TurnSwapsSides(UprightTurn(stream));
  // A quarter turn swaps width and height, and the sample aspect ratio is inverted to match.
  info.Height = turned ? codec->width : codec->height;
  info.Width = turned ? codec->height : codec->width;
  AVRational sar = codec->sample_aspect_ratio;
  if (turned && sar.num != 0)
    sar = av_inv_q(sar);
  // A 720x576 picture with a 16/15 sample ratio gives 16/15 × 720 / 576 ≈ 1.333. Turned, 576x720
  // with 15/16 gives 0.75.
  info.DisplayAspectRatio =
      sar.num == 0 || info.Height == 0 ? 0.0f : float(av_q2d(sar) * info.Width / info.Height);
  info.PixelFormat = codec->format;
  info.FrameRateNum = stream->r_frame_rate.num;
  info.FrameRateDen = stream->r_frame_rate.den;
  return true;
}

bool TCustomAVProbe::IsStreamOfType(int index, AVMediaType type) {
  if (context_ == nullptr) {
    ReportError(AV_LOG_WARNING, kFileNotLoaded);
    return false;
  }
  // Unlike StreamOfKind, a negative index is an error here.
  if (index < 0 || index >= StreamCount) {
    ReportError(AV_LOG_ERROR, Format("stream index #%d is invalid.", index));
    return false;
  }
  return context_->streams[index]->codecpar->codec_type == type;
}

bool TCustomAVProbe::IsAudioStream(int index) {
  return IsStreamOfType(index, AVMEDIA_TYPE_AUDIO);
}

bool TCustomAVProbe::IsVideoStream(int index) {
  return IsStreamOfType(index, AVMEDIA_TYPE_VIDEO);
}

std::string TCustomAVProbe::GetFileName() const {
  return context_ != nullptr && context_->url != nullptr ? UnwrapFileName(context_->url) : "";
}

std::string TCustomAVProbe::GetFormatName() const {
  return context_ != nullptr && context_->iformat != nullptr ? context_->iformat->name : "";
}

std::string TCustomAVProbe::StreamLine(int index) {
  // Assumes an open container and a valid index. GetInfoText checks the index before calling.
  AVStream* stream = context_->streams[index];
  const AVCodecParameters* codec = stream->codecpar;
  const AVRational timeBase = RepairedTimeBase(stream);

  std::string line = Format("Stream #%d", index);
  if (context_->iformat->flags & AVFMT_SHOW_IDS)
    line += Format("[0x%x]", stream->id);
  const std::string language = MetadataValue(stream->metadata, "language", "");
  if (!language.empty())
    line += "(" + language + ")";
  // Reduces the time base for display, so 2/180000 is shown as 1/90000. The 0 check guards the
  // division when both parts are zero.
  int gcd = std::gcd(timeBase.num, timeBase.den);
  if (gcd == 0)
    gcd = 1;
  line += Format(", %d/%d", timeBase.num / gcd, timeBase.den / gcd);

  char description[1024] = {};
  // avcodec_string needs a codec context, so a temporary one is filled from the stream parameters.
  // If that fails, the description stays empty.
  if (TCodecContextPtr decoder{lib::avcodec_alloc_context3(nullptr)};
      decoder && lib::avcodec_parameters_to_context(decoder.get(), codec) >= 0) {
    lib::avcodec_string(description, sizeof description, decoder.get(), 0);
  }
  line += ": ";
  line += description;

  const AVRational sar = stream->sample_aspect_ratio;
  // Shown only when the container's ratio differs from the codec's. For example, 720x576 with
  // 16:15 gives 11520:8640, which reduces to a 4:3 display ratio.
  if (sar.num != 0 && av_cmp_q(sar, codec->sample_aspect_ratio) != 0) {
    int darNum = 0, darDen = 0;
    lib::av_reduce(&darNum, &darDen, std::int64_t(codec->width) * sar.num,
                   std::int64_t(codec->height) * sar.den, 1024 * 1024);
    line += Format(", PAR %d:%d DAR %d:%d", sar.num, sar.den, darNum, darDen);
  }
  if (codec->codec_type == AVMEDIA_TYPE_VIDEO) {
    if (HasRate(stream->avg_frame_rate))
      line += RateGroup(stream->avg_frame_rate, "fps");
    if (HasRate(stream->r_frame_rate))
      line += RateGroup(stream->r_frame_rate, "tbr");
    // The tick rate is the inverse of the time base, so 1/90000 prints as "90k tbn".
    if (HasRate(timeBase))
      line += RateGroup(av_inv_q(timeBase), "tbn");
  }
  if (stream->start_time != AV_NOPTS_VALUE) {
    line += ", StartTime: " +
            SecondsToText(lib::av_rescale_q(stream->start_time, timeBase, kMicroseconds));
  }
  line += stream->duration == AV_NOPTS_VALUE
              ? std::string(", Duration: N/A")
              : ", Duration: " +
                    DurationToText(lib::av_rescale_q(stream->duration, timeBase, kMicroseconds));
  return line;
}

std::string TCustomAVProbe::GetInfoText() {
  if (context_ == nullptr) {
    ReportError(AV_LOG_WARNING, kFileNotLoaded);
    return {};
  }
  std::vector<std::string> lines;
  lines.push_back("File Name: " + GetFileName());
  lines.push_back("Format Name: " + GetFormatName());
  lines.push_back(std::string("Format Long Name: ") +
                  (context_->iformat->long_name != nullptr ? context_->iformat->long_name : ""));
  lines.push_back("File Size: " + SizeToText(FileSize));
  // A negative duration is also reported as N/A.
  lines.push_back(context_->duration == AV_NOPTS_VALUE || context_->duration < 0
                      ? std::string("Duration: N/A")
                      : "Duration: " + DurationToText(context_->duration));
  if (context_->start_time != AV_NOPTS_VALUE && context_->start_time >= 0) {
    lines.push_back("StartTime: " + SecondsToText(context_->start_time));
  }
  lines.push_back(context_->bit_rate < 1
                      ? std::string("Bit Rate: N/A")
                      : Format("Bit Rate: %d kb/s", int(context_->bit_rate / 1000)));
  TFileStreamInfo file;
  // The container is known to be open here, so this fills the record and only the timestamp is
  // used.
  GetFileStreamInfo(file);
  if (file.Timestamp > 0) {
    lines.push_back("Time Stamp: " + FormatLocalTime("yyyy-mm-dd hh:nn:ss", file.Timestamp));
  }
  AppendMetadata(lines, "", context_->metadata);

  // Marks the streams already printed, so a stream shared by several programs, or listed under
  // one, appears only once.
  std::vector<bool> shown(context_->nb_streams, false);
  const auto appendStream = [&](unsigned index) {
    // A program may list an index outside the stream table, and such an index is skipped.
    if (index >= context_->nb_streams || shown[index])
      return;
    shown[index] = true;
    lines.push_back(StreamLine(int(index)));
    AppendMetadata(lines, "  ", context_->streams[index]->metadata);
    if (const std::optional<double> angle = DisplayMatrixAngle(context_->streams[index])) {
      lines.push_back("  Side data:");
      lines.push_back(Format("    displaymatrix: rotation of %.2f degrees", *angle));
    }
  };
  for (unsigned p = 0; p < context_->nb_programs; ++p) {
    const AVProgram* program = context_->programs[p];
    lines.push_back(Format("Program %d %s@%s", program->id,
                           MetadataValue(program->metadata, "service_provider", "N/A").c_str(),
                           MetadataValue(program->metadata, "service_name", "N/A").c_str()));
    AppendMetadata(lines, "  ", program->metadata);
    for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
      appendStream(program->stream_index[k]);
  }
  // Streams that belong to no program follow in index order.
  for (unsigned i = 0; i < context_->nb_streams; ++i)
    appendStream(i);

  std::string text;
  for (const std::string& line : lines)
    text += line + "\r\n";
  return text;
}

}  // namespace qiro
