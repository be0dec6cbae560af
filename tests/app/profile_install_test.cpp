#include <filesystem>

#include <gtest/gtest.h>

#include "app/format_profile.h"
#include "app/format_table.h"
#include "app/profile_install.h"
#include "app/settings_names.h"
#include "app_test_support.h"
#include "temp_dir.h"

namespace qiro {
namespace {

using test::FileText;
using test::TScopedEnvironment;
using test::WriteText;

class ProfileInstall : public ::testing::Test {
 protected:
  fixture::TTempDir dir;
  // The data folder does not exist yet: it is made on first start.
  TScopedEnvironment data{"QIRO_DATA_DIR", dir.File("data/qiro")};
};

TEST_F(ProfileInstall, FirstStartInstallsBothFiles) {
  const TGlobalObject global;
  const TInstallResult result = InstallDefaultFiles(global);
  EXPECT_TRUE(result.errors.empty()) << result.errors.front();
  EXPECT_TRUE(result.formatFileInstalled);
  EXPECT_TRUE(result.settingsFileInstalled);
  EXPECT_EQ(global.FormatIniPath(), dir.File("data/qiro/qirodiririzediduv.ini"));
  EXPECT_EQ(FileText(global.FormatIniPath()), DefaultFormatProfileText());

  // The chosen format and the name shown for it agree.
  const TIniFile settings = global.Settings();
  EXPECT_EQ(settings.ReadInteger(kSettingsSection, kFormatCodeKey, -1), 1);
  EXPECT_EQ(settings.ReadString(kSettingsSection, kFormatNameKey, ""), FormatNameOf(1));

  // Every format holds what Default then OK in the settings dialog would store, so video
  // formats convert with video; but pictures keep their shape (letterbox) where the dialog's
  // Default stretches them.
  const TIniDocument formats = global.Formats().Read();
  const TIniDocument stored = settings.Read();
  for (const TFormatEntry& entry : FormatEntries()) {
    const std::string section = FormatSectionName(entry.code);
    SCOPED_TRACE(section);
    TIniDocument expected;
    for (const auto& [key, value] : DefaultChoices(formats, entry.code, entry.name))
      expected.SetValue(section, key, key == "paraZoom" ? "lbox" : value);
    EXPECT_EQ(stored.SectionValues(section), expected.SectionValues(section));
    const bool video = ReadFormatProfile(formats, entry.code).lists[plVideoEncoder].enabled;
    EXPECT_EQ(stored.Value(section, "paraVideoEncoder").has_value(), video);
    EXPECT_TRUE(stored.Value(section, "paraAudioEncoder").has_value());
  }
  EXPECT_EQ(stored.Value("formatInfo1", "paraZoom"), "lbox");
  EXPECT_EQ(stored.Value("formatInfo1", "paraVideoEncoder"), "libx264");
  EXPECT_EQ(stored.Value("formatInfo1", "paraLevel"), "13");
  EXPECT_EQ(stored.Value("formatInfo500", "paraAudioEncoder"), "libmp3lame");
}

TEST_F(ProfileInstall, ExistingFilesAreLeftAlone) {
  const TGlobalObject global;
  std::filesystem::create_directories(dir.File("data/qiro"));
  // A user's own (even damaged) files stay exactly as they are.
  WriteText(global.FormatIniPath(), "[formatInfo1]\nFormat=mov\n\x01\x02");
  WriteText(global.SettingsIniPath(), "[settings]\nFormatCode=404\n");
  const TInstallResult result = InstallDefaultFiles(global);
  EXPECT_TRUE(result.errors.empty());
  EXPECT_FALSE(result.formatFileInstalled);
  EXPECT_FALSE(result.settingsFileInstalled);
  EXPECT_EQ(FileText(global.FormatIniPath()), "[formatInfo1]\nFormat=mov\n\x01\x02");
  EXPECT_EQ(FileText(global.SettingsIniPath()), "[settings]\nFormatCode=404\n");

  // Only the missing one is added; the settings follow the profile file in place.
  std::filesystem::remove(global.SettingsIniPath());
  WriteText(global.FormatIniPath(),
            "[formatInfo1]\nVideoEncoder=MPEG-4\nAudioEncoder=AAC\nVideoSize=176x144\n");
  const TInstallResult second = InstallDefaultFiles(global);
  EXPECT_FALSE(second.formatFileInstalled);
  EXPECT_TRUE(second.settingsFileInstalled);
  const TIniFile settings = global.Settings();
  EXPECT_EQ(settings.ReadString("formatInfo1", "paraVideoEncoder", ""), "mpeg4");
  EXPECT_EQ(settings.ReadString("formatInfo1", "paraVideoSize", ""), "176x144");
  EXPECT_EQ(settings.ReadString("formatInfo0", "paraVideoEncoder", "none"), "none");

  // Later starts change nothing.
  const std::string before = FileText(global.SettingsIniPath());
  const TInstallResult third = InstallDefaultFiles(global);
  EXPECT_FALSE(third.formatFileInstalled || third.settingsFileInstalled);
  EXPECT_EQ(FileText(global.SettingsIniPath()), before);
}

TEST_F(ProfileInstall, AnUnusableDataFolderIsReported) {
  WriteText(dir.File("data"), "a file where the folder should be");
  const TInstallResult result = InstallDefaultFiles(TGlobalObject());
  EXPECT_FALSE(result.formatFileInstalled || result.settingsFileInstalled);
  ASSERT_FALSE(result.errors.empty());
  EXPECT_NE(result.errors.front().find(dir.File("data")), std::string::npos)
      << result.errors.front();
}

}  // namespace
}  // namespace qiro
