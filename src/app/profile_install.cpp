#include "app/profile_install.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/atomic_file.h"
#include "app/format_profile.h"
#include "app/format_table.h"
#include "app/settings_names.h"

namespace qiro {
namespace {

namespace fs = std::filesystem;

// The format a fresh installation has chosen; its name is stored with it, so that the name the
// user sees and the profile that converts are the same.
constexpr int kInitialFormatCode = 1;

bool EnsureFolderOf(const std::string& path, std::vector<std::string>& errors) {
  const fs::path folder = fs::path(path).parent_path();
  if (folder.empty())
    return true;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    // Both files live there: the reason is given once.
    const std::string error = "Cannot create the folder " + folder.string() + ": " + ec.message();
    if (std::find(errors.begin(), errors.end(), error) == errors.end())
      errors.push_back(error);
    return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Creates the file unless it exists; a file another process created meanwhile is left alone.
bool InstallFile(const std::string& path, std::string_view text, std::vector<std::string>& errors) {
  if (Exists(path) || !EnsureFolderOf(path, errors))
    return false;
  std::string error;
  if (CreateFileExclusively(path, text, &error))
    return true;
  if (!Exists(path))
    errors.push_back(error);
  return false;
}

}  // namespace

std::string InitialSettingsText(const TIniDocument& formats) {
  TIniDocument settings;
  settings.SetValue(kSettingsSection, kFormatCodeKey, std::to_string(kInitialFormatCode));
  settings.SetValue(kSettingsSection, kFormatNameKey, FormatNameOf(kInitialFormatCode));
  for (const TFormatEntry& entry : FormatEntries()) {
    const std::string section = FormatSectionName(entry.code);
    // The dialog's Default stretches to the frame ("full"); until the user chooses, a picture
    // keeps its shape, as Add and Start do without a stored zoom.
    for (const auto& [key, value] : DefaultChoices(formats, entry.code, entry.name))
      settings.SetValue(section, key, key == kZoomKey ? kDefaultZoom : value);
  }
  return settings.Text();
}

TInstallResult InstallDefaultFiles(const TGlobalObject& global) {
  TInstallResult result;
  result.formatFileInstalled =
      InstallFile(global.FormatIniPath(), DefaultFormatProfileText(), result.errors);
  if (!Exists(global.FormatIniPath()))
    result.errors.push_back("The format profile file " + global.FormatIniPath() +
                            " is missing: the built-in format profile is used.");
  if (!Exists(global.SettingsIniPath())) {
    // The choices come from the profile file in place; one that cannot be read gives way to the
    // built-in one.
    const TTextFile formats = ReadTextFile(global.FormatIniPath());
    const TIniDocument profile = TIniDocument::Parse(
        formats.status == rsRead ? std::string_view(formats.text) : DefaultFormatProfileText());
    result.settingsFileInstalled =
        InstallFile(global.SettingsIniPath(), InitialSettingsText(profile), result.errors);
  }
  return result;
}

}  // namespace qiro
