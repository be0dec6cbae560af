/*
 * Keeps the output folders stored in the settings usable, falling back to the default folder when
 * one cannot be made, and builds output paths that never name an existing entry. MakeOutputName
 * gets its folder through EnsureStoredFolder.
 */
#include "app/output_naming.h"

#include <filesystem>
#include <system_error>

#include "app/platform.h"
#include "app/settings_names.h"

namespace qiro {
namespace {

// Error codes keep the filesystem calls from throwing; the result is whether the folder exists
// afterwards.
bool EnsureFolder(const std::string& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error))
    return true;
  std::filesystem::create_directories(folder, error);
  return std::filesystem::is_directory(folder, error);
}

bool Exists(const std::string& path) {
  std::error_code error;
  // symlink_status makes a dangling link count as taken.
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

std::string EnsureStoredFolder(const TIniFile& settings, std::string_view key,
                               const TWarningBox& warn) {
  const std::string folder = settings.ReadString(kSettingsSection, key, DefaultOutputFolder());
  if (EnsureFolder(folder))
    return folder;
  const std::string fallback = DefaultOutputFolder();
  // With no callback the fallback happens silently.
  if (warn) {
    warn("Cannot create output directory:" + folder + ".It will create default directory " +
         fallback + "!");
  }
  EnsureFolder(fallback);
  settings.WriteString(kSettingsSection, key, fallback);
  return fallback;
}

std::string MakeOutputName(const TIniFile& settings, const std::string& sourcePath,
                           const std::string& suffix, const TWarningBox& warn) {
  std::string folder = EnsureStoredFolder(settings, kOutputFolderKey, warn);
  if (folder.empty() || folder.back() != '/')
    folder += '/';
  const std::string base = folder + std::filesystem::path(sourcePath).stem().string();
  std::string candidate = base + "_(new)" + suffix;
  // With "clip_(new).mp4" taken, "clip_(new_1).mp4" is tried next, then "clip_(new_2).mp4".
  for (int n = 1; Exists(candidate); ++n)
    candidate = base + "_(new_" + std::to_string(n) + ")" + suffix;
  return candidate;
}

}  // namespace qiro
