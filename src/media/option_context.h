#pragma once

#include <string>
#include <vector>

#include "media/library_headers.h"

namespace qiro {

// Default contexts that take the libraries' generic options (codec, container, scaling) by
// name before the real contexts exist; the recorded names are later copied into those.
class TOptionContext {
 public:
  TOptionContext() = default;
  TOptionContext(const TOptionContext&) = delete;
  TOptionContext& operator=(const TOptionContext&) = delete;
  ~TOptionContext() { FreeOptionContext(); }

  void InitOptionContext(int scaleFlags);
  void FreeOptionContext();

  // Sets a generic option on every default context that knows it. False when no context knows
  // the name, or when the value is rejected (reported through the library log).
  bool OptDefault(const std::string& name, const std::string& value);

  // Copies the values of the recorded options whose flags include all of `flags` from
  // `source` to `target` (both objects with an AVClass).
  void SetContextOpts(void* target, void* source, int flags) const;

  const std::vector<std::string>& Names() const { return names_; }
  AVCodecContext* CodecContext(AVMediaType type) const { return codec_[type]; }
  AVFormatContext* FormatContext() const { return format_; }
  SwsContext* ScaleContext() const { return scale_; }

 private:
  static constexpr int kMediaTypes = 5;  // video, audio, data, subtitle, attachment
  std::vector<std::string> names_;
  AVCodecContext* codec_[kMediaTypes] = {};
  AVFormatContext* format_ = nullptr;
  SwsContext* scale_ = nullptr;
};

}  // namespace qiro
