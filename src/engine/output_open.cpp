// Opening an output: its format, a stream per media type that is asked for and that the inputs
// can feed, its metadata and its file.
#include <algorithm>
#include <ctime>
#include <string_view>
#include <utility>

#include "engine/custom_ffmpeg.h"
#include "engine/ffmpeg_exception.h"
#include "media/entry_points.h"
#include "media/media_text.h"
#include "media/unicode_protocol.h"

namespace qiro {
namespace {

// Whether some input (in join mode only the first) has a stream of each media type.
struct TInputKinds {
  bool video = false;
  bool audio = false;
  bool subtitle = false;
};

TInputKinds KindsOfInputs(const TCustomFFmpeg& engine, bool firstOnly) {
  TInputKinds kinds;
  // In join mode only input 0 is examined. With no inputs the count is 0 and every kind stays
  // false.
  const int count = firstOnly ? std::min(engine.InputCount(), 1) : engine.InputCount();
  for (int i = 0; i < count; ++i) {
    const AVFormatContext* input = engine.Input(i);
    for (unsigned s = 0; s < input->nb_streams; ++s) {
      switch (input->streams[s]->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
          kinds.video = true;
          break;
        case AVMEDIA_TYPE_AUDIO:
          kinds.audio = true;
          break;
        case AVMEDIA_TYPE_SUBTITLE:
          kinds.subtitle = true;
          break;
        case AVMEDIA_TYPE_DATA:
        case AVMEDIA_TYPE_ATTACHMENT:
          break;
        default:
          // Any other codec type aborts the scan. OpenOutput turns this exception into an error
          // return.
          throw FFmpegException("invalid codec_type of input file");
      }
    }
  }
  return kinds;
}

// ISO 8601 in UTC, the form containers keep their creation time in.
std::string CreationTime(std::int64_t seconds) {
  const std::time_t time = std::time_t(seconds);
  std::tm parts{};
  // gmtime_r gives UTC. Since the input is whole seconds, the fraction is always zeros: 0 becomes
  // "1970-01-01T00:00:00.000000Z".
  gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &parts);
  return text;
}

// Tags whose generic name a container keeps only under another one: today's MP4, QuickTime
// and AVI muxers write an author as "artist" and a year as "date", and drop the generic names.
struct TTagRename {
  std::string_view from;
  std::string_view to;
};
constexpr TTagRename kTagRenames[] = {{"author", "artist"}, {"year", "date"}};
constexpr std::string_view kRenamingFormats[] = {"mov", "mp4", "ipod", "ismv", "f4v", "avi"};

// A tag the container keeps under another name moves there, unless that name is set already.
void RenameTagsFor(const AVOutputFormat& format, AVDictionary** metadata) {
  // The format name is compared exactly. Any muxer not listed keeps its tags unchanged.
  if (std::find(std::begin(kRenamingFormats), std::end(kRenamingFormats), format.name) ==
      std::end(kRenamingFormats)) {
    return;
  }
  for (const TTagRename& rename : kTagRenames) {
    const std::string from(rename.from);
    const std::string to(rename.to);
    const AVDictionaryEntry* entry = lib::av_dict_get(*metadata, from.c_str(), nullptr, 0);
    if (entry == nullptr)
      continue;
    // The value is copied before the old key is removed, since removing it releases the entry
    // `entry` points at.
    const std::string value = entry->value;
    lib::av_dict_set(metadata, from.c_str(), nullptr, 0);
    // Example: author=A with artist=B drops author and keeps artist B. author=A alone becomes
    // artist=A.
    if (lib::av_dict_get(*metadata, to.c_str(), nullptr, 0) == nullptr)
      lib::av_dict_set(metadata, to.c_str(), value.c_str(), 0);
  }
}

}  // namespace

// Returns the new output count, or -1 with lastError_ set; a failed context allocation throws
// instead. A pending -f name is consumed even when opening fails.
int TCustomFFmpeg::OpenOutput(const std::string& fileName, bool join) {
  TOptionState& state = state_;
  // Once a join has spread one output over all inputs, no further output is accepted.
  if (joinMode_) {
    lastError_ = "Cannot join more than one output file.";
    return -1;
  }
  const std::string libraryName = WrapFileName(fileName);
  const AVOutputFormat* format = nullptr;
  if (!state.formatName.empty()) {
    // The name applies to this output only, also when it is unknown.
    const std::string name = std::exchange(state.formatName, std::string());
    format = lib::av_guess_format(name.c_str(), nullptr, nullptr);
    if (format == nullptr) {
      lastError_ =
          Format("Requested output format '%s' is not a suitable output format", name.c_str());
      return -1;
    }
  } else {
    format = lib::av_guess_format(nullptr, libraryName.c_str(), nullptr);
    if (format == nullptr) {
      lastError_ = Format("Unable to find a suitable output format for '%s'", fileName.c_str());
      return -1;
    }
  }
  AVFormatContext* allocated = nullptr;
  if (lib::avformat_alloc_output_context2(&allocated, format, nullptr, libraryName.c_str()) < 0 ||
      allocated == nullptr) {
    throw FFmpegException("avformat_alloc_context failed");
  }
  auto output = std::make_shared<TOutputFile>();
  output->context.reset(allocated);
  output->fileName = fileName;
  AVFormatContext* context = allocated;

  // A media type is a candidate when copy is chosen, a codec was named, or the format has a
  // default codec for it.
  bool useVideo = state.video.streamCopy || format->video_codec != AV_CODEC_ID_NONE ||
                  !state.video.codecName.empty();
  bool useAudio = state.audio.streamCopy || format->audio_codec != AV_CODEC_ID_NONE ||
                  !state.audio.codecName.empty();
  bool useSubtitle = state.subtitle.streamCopy || format->subtitle_codec != AV_CODEC_ID_NONE ||
                     !state.subtitle.codecName.empty();
  // With no inputs yet, the candidates stand. Otherwise each candidate also needs a matching input
  // stream, looked for only in input 0 when joining.
  if (InputCount() > 0) {
    try {
      const TInputKinds kinds = KindsOfInputs(*this, join);
      useVideo = useVideo && kinds.video;
      useAudio = useAudio && kinds.audio;
      useSubtitle = useSubtitle && kinds.subtitle;
    } catch (const FFmpegException& error) {
      lastError_ = Format("check_audio_video_sub_inputs fail: %s", error.what());
      return -1;
    }
  }
  // The disable flags have the last word, whatever the format or inputs offer.
  useVideo = useVideo && !state.video.disable;
  useAudio = useAudio && !state.audio.disable;
  useSubtitle = useSubtitle && !state.subtitle.disable;

  const std::pair<bool, AVMediaType> kinds[] = {{useVideo, AVMEDIA_TYPE_VIDEO},
                                                {useAudio, AVMEDIA_TYPE_AUDIO},
                                                {useSubtitle, AVMEDIA_TYPE_SUBTITLE}};
  // Streams are created in the fixed order video, audio, subtitle, so their indices follow it; an
  // audio-only output gets audio at index 0.
  for (const auto& [use, type] : kinds) {
    if (!use)
      continue;
    try {
      NewStream(*output, type);
    } catch (const std::exception& error) {
      static constexpr const char* kFailures[] = {"new_video_stream fail: %s",
                                                  "new_audio_stream fail: %s", "", ""};
      lastError_ =
          Format(type == AVMEDIA_TYPE_SUBTITLE ? "new_subtitle_stream fail: %s" : kFailures[type],
                 error.what());
      return -1;
    }
  }

  if (state.recordingTimestamp != 0) {
    lib::av_dict_set(&context->metadata, "creation_time",
                     CreationTime(state.recordingTimestamp).c_str(), 0);
  }
  // Applied from the last to the first, so the first of repeated keys wins.
  for (auto tag = state.metadata.rbegin(); tag != state.metadata.rend(); ++tag)
    lib::av_dict_set(&context->metadata, tag->first.c_str(), tag->second.c_str(), 0);
  // Cleared so -metadata pairs apply to this output only.
  state.metadata.clear();
  RenameTagsFor(*format, &context->metadata);

  // Formats that need a frame number require a pattern such as "%d" in the name. Without one, the
  // EDOM error text is reported.
  if ((format->flags & AVFMT_NEEDNUMBER) != 0 &&
      lib::av_filename_number_test(libraryName.c_str()) == 0) {
    lastError_ = ErrorToText(fileName, AVERROR(EDOM));
    return -1;
  }
  if ((format->flags & AVFMT_NOFILE) == 0) {
    const int opened = OpenOutputIO(&context->pb, libraryName, AVIO_FLAG_WRITE);
    if (opened < 0) {
      lastError_ = ErrorToText(fileName, opened);
      return -1;
    }
  }
  // muxdelay is given in seconds and stored in microseconds: 0.7 gives 700000.
  context->max_delay = int(state.muxMaxDelay * 1000000);
  context->flags |= AVFMT_FLAG_NONBLOCK;
  if (AVFormatContext* defaults = options_.FormatContext())
    options_.SetContextOpts(context, defaults, AV_OPT_FLAG_ENCODING_PARAM);
  // Stream ids apply only to the output just opened.
  state.streamIds.fill(0);

  outputs_.push_back(output);
  // When joining several inputs, the same output is pushed once more for each further input.
  // outputs_ then holds one entry per input, and with three inputs and no earlier output the
  // result is 3.
  if (join && InputCount() > 1) {
    joinMode_ = true;
    UpdateTotalDuration();
    for (int i = 1; i < InputCount(); ++i)
      outputs_.push_back(output);
  }
  return OutputCount();
}

}  // namespace qiro
