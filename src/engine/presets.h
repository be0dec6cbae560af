#pragma once

#include <span>
#include <string>
#include <string_view>

namespace qiro {

class TCustomFFmpeg;

// One built-in preset: lines of key=value separated by line feeds.
struct TOptionsPreset {
  std::string name;
  std::string text;
};

// The 40 built-in presets in table order.
std::span<const TOptionsPreset> BuiltInPresets();
// The first built-in preset of that name regardless of case, or null.
const TOptionsPreset* FindBuiltInPreset(std::string_view name);

// kind "apre", "vpre", "spre": a built-in preset, also tried with the pending codec name as
// prefix, else a preset file; "fpre": a preset file.
void ApplyPresetTo(TCustomFFmpeg& engine, const std::string& kind, const std::string& name);
// Applies the lines of a preset; `presetName` names it in errors.
void ApplyPresetText(TCustomFFmpeg& engine, const std::string& presetName, const std::string& text);

}  // namespace qiro
