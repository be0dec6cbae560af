#pragma once

#include <span>
#include <string>
#include <string_view>

#include "engine/custom_ffmpeg.h"
#include "engine/option_values.h"
#include "media/media_text.h"

namespace qiro {

// The handler of one option of the engine's vocabulary.
using TOptionHandler = void (*)(TCustomFFmpeg& engine, const std::string& name,
                                const std::string& value);

struct TOptionEntry {
  std::string_view name;
  TOptionHandler handler;
};

// The vocabulary by topic; each name appears once over all three.
std::span<const TOptionEntry> GeneralOptions();
std::span<const TOptionEntry> VideoOptions();
std::span<const TOptionEntry> StreamOptions();  // audio, subtitle, filters, presets

// The handler of `name` (exact, case-sensitive), or null when the vocabulary lacks it.
TOptionHandler FindOptionHandler(std::string_view name);

// Handlers for the common value kinds, writing one member of the pending state.
namespace handlers {

template <auto Member>
void Int(TCustomFFmpeg& engine, const std::string&, const std::string& value) {
  engine.State().*Member = StrToInt(value);
}

template <auto Member>
void Float(TCustomFFmpeg& engine, const std::string&, const std::string& value) {
  engine.State().*Member = float(StrToFloat(value));
}

template <auto Member>
void Flag(TCustomFFmpeg& engine, const std::string&, const std::string& value) {
  engine.State().*Member = FlagValue(value);
}

// Options whose value is ignored: they switch something on.
template <auto Member>
void SetTrue(TCustomFFmpeg& engine, const std::string&, const std::string&) {
  engine.State().*Member = true;
}

template <auto Member>
void Text(TCustomFFmpeg& engine, const std::string&, const std::string& value) {
  engine.State().*Member = value;
}

template <auto Member>
void Duration(TCustomFFmpeg& engine, const std::string& name, const std::string& value) {
  engine.State().*Member = ParseDuration(name, value);
}

template <AVMediaType Type>
void MaxFrames(TCustomFFmpeg& engine, const std::string&, const std::string& value) {
  engine.State().maxFrames[Type] = StrToInt(value);
}

template <AVMediaType Type>
void NewStream(TCustomFFmpeg& engine, const std::string&, const std::string&) {
  engine.RequestNewStream(Type);
}

// "vcodec", "acodec", "scodec": "copy" selects stream copy, any other value names the codec.
void CodecChoice(TStreamChoice& choice, const std::string& value);

template <AVMediaType Type>
void Codec(TCustomFFmpeg& engine, const std::string&, const std::string& value) {
  CodecChoice(engine.State().Choice(Type), value);
}

template <AVMediaType Type>
void Language(TCustomFFmpeg& engine, const std::string&, const std::string& value) {
  engine.State().Choice(Type).language = value;
}

template <AVMediaType Type>
void Disable(TCustomFFmpeg& engine, const std::string&, const std::string& value) {
  engine.State().Choice(Type).disable = FlagValue(value);
}

// "b", "vb", "ab": a library option, with a warning when the rate looks like kbit/s.
void BitRate(TCustomFFmpeg& engine, const std::string& name, const std::string& value);

// "vtag", "atag", "stag": four characters, the first in the lowest byte.
std::uint32_t FourCharacterTag(const std::string& value, const char* error);

template <AVMediaType Type, const char* Error>
void Tag(TCustomFFmpeg& engine, const std::string&, const std::string& value) {
  if (!value.empty())
    engine.State().Choice(Type).tag = FourCharacterTag(value, Error);
}

}  // namespace handlers
}  // namespace qiro
