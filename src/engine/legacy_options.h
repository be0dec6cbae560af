#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "media/av_ptr.h"
#include "media/option_context.h"

namespace qiro {

// Where an option of today's libraries that only the encoder or muxer knows is kept until
// that object exists.
enum TPrivateTarget { ptVideo, ptAudio, ptSubtitle, ptFormat, ptCount };

// The private target of a codec of `type` (video, audio or subtitle).
TPrivateTarget PrivateTargetOf(AVMediaType type);

// The generic rate-control options that the older vocabulary knew for video only, while
// today's codec contexts share them with audio. "a" and the name ("ab", "abt") set the audio
// encoder's.
inline constexpr std::string_view kVideoRateOptions[] = {"b", "bt", "maxrate", "minrate",
                                                         "bufsize"};

struct TPrivateOption {
  std::string name;  // today's option of the encoder or muxer
  std::string value;
  std::string source;        // the setting it came from, for reports ("flags2=+wpred")
  bool implied = false;      // a default that older settings imply; never reported
  bool withGeneric = false;  // the setting also changed a generic option
};

// What the older option vocabulary has set beyond the generic option contexts: private options
// per target in the order they were first set, and the flag words whose meaning depends on
// earlier settings.
struct TLegacyOptions {
  TLegacyOptions();

  std::array<std::vector<TPrivateOption>, ptCount> pending;
  std::uint32_t flags2;              // the older "flags2" word, in the adapter's own bits
  std::uint32_t flags2Families = 0;  // encoder families whose private options it has set
  std::uint32_t partitions = 0;      // the older "partitions" word
  bool impliedDefaults = false;      // the older x264 defaults are in place
  std::uint32_t audioRates = 0;      // the kVideoRateOptions (by bit) set for audio

  void Reset();
  const TPrivateOption* Find(TPrivateTarget target, std::string_view name) const;
};

// Sets a library option by name: an older name or value is translated into today's generic
// options (through `context`) and private options (kept in `legacy`); every other name goes to
// TOptionContext::OptDefault. False when the name is unknown or the value is rejected; then
// nothing has changed.
bool SetLibraryOption(TOptionContext& context, TLegacyOptions& legacy, const std::string& name,
                      const std::string& value);

// True when `name` is an option name of the older vocabulary that the adapter translates.
bool IsLegacyOptionName(std::string_view name);

// Today's name of a codec named in the older vocabulary ("libfaac" is "aac"); other names are
// returned unchanged.
std::string CurrentCodecName(const std::string& name, bool encoder);

// The private options of `target` that an object of the class `privateClass` takes (the codec's
// or muxer's priv_class, may be null), as the dictionary for avcodec_open2 or
// avformat_write_header. The settings none of whose options it takes are added to `unused`
// (as "name=value" texts) unless they also set a generic option.
TDictionaryPtr PrivateOptionsFor(const TLegacyOptions& legacy, TPrivateTarget target,
                                 const AVClass* privateClass, std::vector<std::string>& unused);

}  // namespace qiro
