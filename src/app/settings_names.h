#pragma once

#include <string>
#include <string_view>

#include "app/ini_document.h"

// Names in the user settings file and the format profile file that more than one unit uses.
namespace qiro {

inline constexpr std::string_view kSettingsFileName = "qirovidozadarorivivuvurod.ini";
inline constexpr std::string_view kFormatFileName = "qirodiririzediduv.ini";

// User settings file, section "settings".
inline constexpr std::string_view kSettingsSection = "settings";
inline constexpr std::string_view kOutputFolderKey = "OutPutDir";
inline constexpr std::string_view kSnapshotFolderKey = "SnapOutPutDir";
inline constexpr std::string_view kFormatCodeKey = "FormatCode";
inline constexpr std::string_view kFormatNameKey = "FormatName";
// Which snapshot files are written, and the JPEG quality.
inline constexpr std::string_view kFullSizeKey = "snapFullSize";
inline constexpr std::string_view kSmallSizeKey = "snapSmallSize";
inline constexpr std::string_view kBmpKey = "snapBmp";
inline constexpr std::string_view kJpgKey = "snapJpg";
inline constexpr std::string_view kJpgQualityKey = "jpgCmp";

// User settings file, sections "formatInfo<code>": the zoom mode, and the one Add and Start take
// when none is stored (the settings dialog's Default button chooses "full" instead).
inline constexpr std::string_view kZoomKey = "paraZoom";
inline constexpr std::string_view kDefaultZoom = "lbox";

// The value of a choice that keeps the source's own; the settings dialog takes it in any letter
// case, so every reader compares it so.
inline constexpr std::string_view kAsSource = "as source";
inline bool IsAsSource(std::string_view value) {
  return SameName(value, kAsSource);
}

// "formatInfo" followed by the decimal format code, in both files.
inline std::string FormatSectionName(int code) {
  return "formatInfo" + std::to_string(code);
}

}  // namespace qiro
