/*
 * Keeps a set of scratch library contexts, one codec context per media type plus a format context
 * and a scaler context, on which user name/value defaults are tried and recorded.
 * InitOptionContext reallocates them all, first calling FreeOptionContext so that re-initialising
 * frees the previous set. OptDefault finds which context knows an option, sets it there and
 * remembers the option's own name. SetContextOpts later copies the recorded options from a source
 * context to a target.
 */
#include "media/option_context.h"

#include "media/av_ptr.h"
#include "media/entry_points.h"
#include "media/logger.h"

namespace qiro {
namespace {

bool IsBlank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

void TOptionContext::InitOptionContext(int scaleFlags) {
  FreeOptionContext();
  for (int type = 0; type < kMediaTypes; ++type) {
    codec_[type] = lib::avcodec_alloc_context3(nullptr);
    if (codec_[type] != nullptr)
      codec_[type]->codec_type = AVMediaType(type);
  }
  format_ = lib::avformat_alloc_context();
  // The scaler is built for a fixed 16x16 YUV420P conversion only so that its options exist to be
  // set; scaleFlags become its initial flags.
  scale_ = lib::sws_getContext(16, 16, AV_PIX_FMT_YUV420P, 16, 16, AV_PIX_FMT_YUV420P, scaleFlags,
                               nullptr, nullptr, nullptr);
}

void TOptionContext::FreeOptionContext() {
  for (AVCodecContext*& context : codec_) {
    if (context != nullptr)
      lib::avcodec_free_context(&context);
  }
  if (format_ != nullptr)
    lib::avformat_free_context(format_);
  format_ = nullptr;
  if (scale_ != nullptr)
    lib::sws_freeContext(scale_);
  scale_ = nullptr;
  names_.clear();
}

bool TOptionContext::OptDefault(const std::string& name, const std::string& value) {
  if (IsBlank(name) || IsBlank(value) || codec_[AVMEDIA_TYPE_VIDEO] == nullptr)
    return false;
  static constexpr int kTypeMasks[kMediaTypes] = {AV_OPT_FLAG_VIDEO_PARAM, AV_OPT_FLAG_AUDIO_PARAM,
                                                  0, AV_OPT_FLAG_SUBTITLE_PARAM, 0};
  const AVOption* found = nullptr;
  int result = 0;
  // The video codec context serves as the catalogue of codec options, filtered by each type's flag
  // mask, and the value is set on that type's own context. A mask of 0 imposes no flag, so the
  // data and attachment contexts take every codec option found. The loop stops at the first failed
  // set.
  for (int type = 0; type < kMediaTypes && result >= 0; ++type) {
    const AVOption* option =
        lib::av_opt_find(codec_[AVMEDIA_TYPE_VIDEO], name.c_str(), nullptr, kTypeMasks[type], 0);
    if (option != nullptr) {
      found = option;
      result = lib::av_opt_set(codec_[type], name.c_str(), value.c_str(), 0);
    }
  }
  for (void* context : {static_cast<void*>(format_), static_cast<void*>(scale_)}) {
    // The format context, then the scaler, is consulted only when no codec option has matched.
    if (found != nullptr || context == nullptr)
      continue;
    found = lib::av_opt_find(context, name.c_str(), nullptr, 0, 0);
    if (found != nullptr)
      result = lib::av_opt_set(context, name.c_str(), value.c_str(), 0);
  }
  if (found == nullptr && name.size() > 1) {
    // "ab", "vb", "sb" ...: the option without its media letter, on that media's context.
    const AVMediaType type = name[0] == 'a'   ? AVMEDIA_TYPE_AUDIO
                             : name[0] == 'v' ? AVMEDIA_TYPE_VIDEO
                             : name[0] == 's' ? AVMEDIA_TYPE_SUBTITLE
                                              : AVMEDIA_TYPE_UNKNOWN;
    if (type != AVMEDIA_TYPE_UNKNOWN) {
      const std::string shortName = name.substr(1);
      found = lib::av_opt_find(codec_[type], shortName.c_str(), nullptr, 0, 0);
      if (found != nullptr)
        result = lib::av_opt_set(codec_[type], shortName.c_str(), value.c_str(), 0);
    }
  }
  if (found == nullptr)
    return false;
  if (result < 0) {
    lib::av_log(nullptr, AV_LOG_ERROR, "Invalid value \"%s\" for option \"%s\"\n", value.c_str(),
                name.c_str());
    return false;
  }
  // The option's own name is recorded, so "vb", set through option "b" on the video context, is
  // remembered as "b".
  names_.emplace_back(found->name);
  // Setting a debug option on either context also raises the process logger to debug level.
  if (codec_[AVMEDIA_TYPE_VIDEO]->debug != 0 || (format_ != nullptr && format_->debug != 0)) {
    TFFLogger::Instance().SetLogLevel(llDebug);
  }
  return true;
}

void TOptionContext::SetContextOpts(void* target, void* source, int flags) const {
  for (const std::string& name : names_) {
    const AVOption* option = lib::av_opt_find(source, name.c_str(), nullptr, 0, 0);
    // Only options whose flags include every bit of `flags` are copied.
    if (option == nullptr || (option->flags & flags) != flags)
      continue;
    std::uint8_t* text = nullptr;
    if (lib::av_opt_get(source, name.c_str(), 0, &text) < 0 || text == nullptr)
      continue;
    TAvBuffer<std::uint8_t> owned(text);
    // Empty values are not copied to the target.
    if (*text != '\0')
      lib::av_opt_set(target, name.c_str(), reinterpret_cast<char*>(text), 0);
  }
}

}  // namespace qiro
