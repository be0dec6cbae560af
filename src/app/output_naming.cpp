#include "app/output_naming.h"

#include <filesystem>
#include <system_error>

#include "app/platform.h"
#include "app/settings_names.h"

namespace qiro {
namespace {

bool EnsureFolder(const std::string& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error))
    return true;
  std::filesystem::create_directories(folder, error);
  return std::filesystem::is_directory(folder, error);
}

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

std::string MakeOutputName(const TIniFile& settings, const std::string& sourcePath,
                           const std::string& suffix, const TWarningBox& warn) {
  std::string folder =
      settings.ReadString(kSettingsSection, kOutputFolderKey, DefaultOutputFolder());
  if (!EnsureFolder(folder)) {
    const std::string fallback = DefaultOutputFolder();
    if (warn) {
      warn("Cannot create output directory:" + folder + ".It will create default directory " +
           fallback + "!");
    }
    EnsureFolder(fallback);
    settings.WriteString(kSettingsSection, kOutputFolderKey, fallback);
    folder = fallback;
  }
  if (folder.empty() || folder.back() != '/')
    folder += '/';
  const std::string base = folder + std::filesystem::path(sourcePath).stem().string();
  std::string candidate = base + "_(new)" + suffix;
  for (int n = 1; Exists(candidate); ++n)
    candidate = base + "_(new_" + std::to_string(n) + ")" + suffix;
  return candidate;
}

}  // namespace qiro
