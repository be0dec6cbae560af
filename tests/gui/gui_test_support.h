#pragma once

#include <filesystem>
#include <string>

#include "app/global_object.h"
#include "app/profile_install.h"
#include "app/settings_names.h"
#include "app_test_support.h"
#include "fixture_writer.h"
#include "temp_dir.h"

namespace qiro::test {

// A data folder of its own, so that every window test starts as a first start.
struct TWindowTestFolder {
  fixture::TTempDir folder;
  TScopedEnvironment data{"QIRO_DATA_DIR", folder.File("data")};

  std::string Output() const { return folder.File("out"); }

  // The data folder of an installation whose files are not written yet.
  void CreateDataFolder() const { std::filesystem::create_directories(folder.File("data")); }

  // Writes the settings a fresh installation has, with the output going to Output().
  void Install(const TGlobalObject& global) const {
    InstallDefaultFiles(global);
    std::filesystem::create_directories(Output());
    global.Settings().WriteString(kSettingsSection, kOutputFolderKey, Output());
  }

  // A short, small clip.
  std::string Clip(const std::string& name, double seconds = 0.5) const {
    fixture::EnsureLibrariesLoaded();
    fixture::TFixtureSpec spec;
    spec.width = 96;
    spec.height = 64;
    spec.durationSeconds = seconds;
    const std::string path = folder.File(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    fixture::WriteFixture(path, spec);
    return path;
  }
};

}  // namespace qiro::test
