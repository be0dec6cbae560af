#include "engine/custom_ffmpeg.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "engine/ffmpeg_exception.h"
#include "engine/presets.h"
#include "engine/targets.h"
#include "media/file_util.h"
#include "media/loader.h"
#include "media/logger.h"
#include "media/media_text.h"

namespace qiro {

TCustomFFmpeg::TCustomFFmpeg() {
  ResetOptions();
}

void TCustomFFmpeg::ResetOptions() {
  state_.Reset();
  if (FFLoader().AllLoaded(ConverterLibraries))
    options_.InitOptionContext(SWS_BICUBIC);
  else
    options_.FreeOptionContext();
}

bool TCustomFFmpeg::OptDefault(const std::string& name, const std::string& value) {
  return SetLibraryOption(options_, state_.legacy, name, value);
}

void TCustomFFmpeg::ApplyPreset(const std::string& kind, const std::string& name) {
  ApplyPresetTo(*this, kind, name);
}

void TCustomFFmpeg::ApplyTarget(const std::string& target, const std::string& norm,
                                const std::string& defaultNorm) {
  ApplyTargetTo(*this, target, norm, defaultNorm);
}

void TCustomFFmpeg::ReleaseResources() {
  run_ = TRunTables();  // it points into the inputs and outputs
  hookResults_.clear();
  stepItem_.frame.reset();
  if (!inputs_.empty())
    InputsClosing();
  // Join mode enters one output several times; it is closed once.
  std::vector<std::shared_ptr<TOutputFile>> outputs = std::move(outputs_);
  outputs_.clear();
  outputs.erase(std::unique(outputs.begin(), outputs.end()), outputs.end());
  for (std::shared_ptr<TOutputFile>& output : outputs) {
    const std::string fileName = output->fileName;
    const bool hasFile = (output->context->oformat->flags & AVFMT_NOFILE) == 0;
    // A failed task's output without its trailer is no usable file (an MP4 lacks its index).
    const bool unfinished = exception_ && !output->trailerWritten;
    output.reset();                                  // closes the file
    const std::int64_t size = FileSizeOf(fileName);  // -1: no regular file
    if (hasFile && (size == 0 || (unfinished && size > 0))) {
      std::error_code ignored;
      std::filesystem::remove(fileName, ignored);
    }
  }
  inputs_.clear();
  joinMode_ = false;
  vstats_.reset();  // the statistics are complete on the disk once the task is over
}

void TCustomFFmpeg::RequestNewStream(AVMediaType type) {
  // Streams are added to the last output.
  if (OutputCount() == 0)
    throw FFmpegException("At least one output file must be specified");
  NewStream(*outputs_.back(), type);
}

void TCustomFFmpeg::ApplyEncoderOptions(AVCodecContext* context) const {
  int flags = AV_OPT_FLAG_ENCODING_PARAM;
  switch (context->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      flags |= AV_OPT_FLAG_VIDEO_PARAM;
      break;
    case AVMEDIA_TYPE_AUDIO:
      flags |= AV_OPT_FLAG_AUDIO_PARAM;
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      flags |= AV_OPT_FLAG_SUBTITLE_PARAM;
      break;
    default:
      return;
  }
  AVCodecContext* source = options_.CodecContext(context->codec_type);
  if (source == nullptr)
    return;
  // An audio encoder keeps its own rates unless they were set for audio: the names were
  // recorded for video, and the audio context's values are only the generic defaults.
  std::array<std::int64_t, std::size(kVideoRateOptions)> own{};
  const bool audio = context->codec_type == AVMEDIA_TYPE_AUDIO;
  for (std::size_t i = 0; audio && i < own.size(); ++i)
    lib::av_opt_get_int(context, kVideoRateOptions[i].data(), 0, &own[i]);
  options_.SetContextOpts(context, source, flags);
  for (std::size_t i = 0; audio && i < own.size(); ++i) {
    if ((state_.legacy.audioRates & (1u << i)) == 0)
      lib::av_opt_set_int(context, kVideoRateOptions[i].data(), own[i], 0);
  }
}

int TCustomFFmpeg::OpenEncoder(AVCodecContext* context, const AVCodec* codec) const {
  std::vector<std::string> unused;
  TDictionaryPtr options =
      PrivateOptionsFor(state_.legacy, PrivateTargetOf(codec->type), codec->priv_class, unused);
  ReportUnused(unused, "encoder", codec->name);
  AVDictionary* remaining = options.release();
  int result = 0;
  {
    std::lock_guard lock(CodecLock());
    result = lib::avcodec_open2(context, codec, &remaining);
  }
  options.reset(remaining);
  // Every option handed over is one the encoder's class lists, so nothing should remain.
  std::vector<std::string> left;
  for (const AVDictionaryEntry* entry = nullptr;
       (entry = lib::av_dict_get(remaining, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr;) {
    left.push_back(std::string(entry->key) + "=" + entry->value);
  }
  ReportUnused(left, "encoder", codec->name);
  return result;
}

TDictionaryPtr TCustomFFmpeg::MuxerOptions(const AVOutputFormat* format) const {
  std::vector<std::string> unused;
  TDictionaryPtr options = PrivateOptionsFor(state_.legacy, ptFormat, format->priv_class, unused);
  ReportUnused(unused, "muxer", format->name);
  return options;
}

void TCustomFFmpeg::ReportUnused(const std::vector<std::string>& unused, const char* kind,
                                 const char* name) const {
  for (const std::string& setting : unused) {
    TFFLogger::Instance().LogFmt(this, llWarning, "Option \"%s\" is not supported by %s %s",
                                 setting.c_str(), kind, name);
  }
}

}  // namespace qiro
