/*
 * Turns a preset name into option settings on the engine. ApplyPresetTo tries a built-in preset
 * for the apre, vpre and spre kinds, first by name and then prefixed with the pending codec's
 * name; otherwise it reads the name as a file path, within a size limit. ApplyPresetText applies
 * the text line by line. It sends codec keys to that stream's codec choice and all other keys to
 * OptDefault, and throws on the first line it cannot apply.
 */
#include "engine/presets.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/custom_ffmpeg.h"
#include "engine/ffmpeg_exception.h"
#include "engine/option_table.h"
#include "engine/option_values.h"
#include "media/media_text.h"

namespace qiro {
namespace {

// Preset files are a few lines; anything this large is not one, and reading it whole could
// exhaust memory (a device or a file that never ends).
constexpr std::size_t kMaxPresetFileSize = 1 << 20;

// Any other kind, fpre included, gives null, so the caller reads a file instead. The prefix is the
// video codec for vpre or the audio codec for apre when that is set, and the subtitle codec in
// every other case. Example: vpre with video codec libx264 and name fast tries fast, then
// libx264-fast.
const TOptionsPreset* FindForKind(const TCustomFFmpeg& engine, const std::string& kind,
                                  const std::string& name) {
  if (kind != "apre" && kind != "vpre" && kind != "spre")
    return nullptr;
  if (const TOptionsPreset* preset = FindBuiltInPreset(name))
    return preset;
  const TOptionState& state = engine.State();
  std::string codec;
  if (kind == "vpre" && !state.video.codecName.empty())
    codec = state.video.codecName;
  else if (kind == "apre" && !state.audio.codecName.empty())
    codec = state.audio.codecName;
  else
    codec = state.subtitle.codecName;
  return codec.empty() ? nullptr : FindBuiltInPreset(codec + "-" + name);
}

std::string ReadPresetFile(const std::string& name) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(name, error))
    throw FFmpegException(Format("Preset \"%s\" not found", name.c_str()));
  std::ifstream file(name, std::ios::binary);
  std::string text;
  if (file) {
    text.resize(kMaxPresetFileSize + 1);
    // One byte past the limit is requested so that a larger file shows up as an overlong read: a
    // file of 1,048,577 bytes gives gcount 1,048,577 and fails the size check below.
    file.read(text.data(), std::streamsize(text.size()));
    text.resize(std::size_t(file.gcount()));
  }
  // A short read sets failbit together with eofbit, so only a failure before end of file counts as
  // a read error.
  if (!file && !file.eof())
    throw FFmpegException(Format("Preset \"%s\" cannot be read", name.c_str()));
  if (text.size() > kMaxPresetFileSize)
    throw FFmpegException(Format("Preset \"%s\" is too large", name.c_str()));
  return text;
}

}  // namespace

void ApplyPresetTo(TCustomFFmpeg& engine, const std::string& kind, const std::string& name) {
  if (name.empty())
    return;
  if (const TOptionsPreset* preset = FindForKind(engine, kind, name)) {
    ApplyPresetText(engine, preset->name, preset->text);
    return;
  }
  ApplyPresetText(engine, name, ReadPresetFile(name));
}

void ApplyPresetText(TCustomFFmpeg& engine, const std::string& presetName,
                     const std::string& text) {
  ForEachLine(NormaliseLineBreaks(Trim(text)), [&](std::string_view rawLine) {
    const std::string line = Trim(rawLine);
    if (line.empty())
      return;
    const std::size_t equals = line.find('=');
    const std::string key = line.substr(0, equals);
    // The line is split at the first equals sign, so a value may hold more of them, and neither
    // side is trimmed around it. A line with no equals sign gets an empty value and is rejected.
    const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
    if (key.empty() || value.empty()) {
      throw FFmpegException(Format("%s: Invalid syntax: \"%s\"", presetName.c_str(), line.c_str()));
    }
    // Codec keys match in any case, while other keys reach OptDefault exactly as written.
    const std::string lower = LowerCase(key);
    if (lower == "vcodec" || lower == "acodec" || lower == "scodec") {
      const AVMediaType type = lower[0] == 'v'   ? AVMEDIA_TYPE_VIDEO
                               : lower[0] == 'a' ? AVMEDIA_TYPE_AUDIO
                                                 : AVMEDIA_TYPE_SUBTITLE;
      handlers::CodecChoice(engine.State().Choice(type), value);
    } else if (!engine.OptDefault(key, value)) {
      throw FFmpegException(
          Format("%s: Invalid option or argument: \"%s\", parsed as \"%s\" = \"%s\"",
                 presetName.c_str(), line.c_str(), key.c_str(), value.c_str()));
    }
  });
}

}  // namespace qiro
