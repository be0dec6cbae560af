/*
 * Tests for the global object and the platform helpers. They cover where the data, profile and
 * output folders come from for a given environment, and how the object's path and text fields keep
 * their built-in values when a setter gets something too short. They also cover how right-hand
 * substrings count characters, how a version string becomes display text, which folders count as
 * writable, and how a filesystem type is found in mount-table text. The environment tests set
 * variables through TScopedEnvironment objects that live inside a single test or loop iteration.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "app/global_object.h"
#include "app/platform.h"
#include "app/settings_names.h"
#include "app_test_support.h"
#include "qiro_version.h"
#include "temp_dir.h"

namespace qiro {
namespace {

using test::TScopedEnvironment;

// Each case sets or unsets (nullopt) QIRO_DATA_DIR, XDG_DATA_HOME and HOME. A non-empty own
// variable wins, with its trailing slash dropped. An empty one is passed over, and so is a
// relative XDG value. Without either, HOME's .local/share is used.
TEST(GlobalObject, DataFolderFollowsTheEnvironment) {
  struct TCase {
    std::optional<std::string> own, xdg, home;
    const char* folder;
  };
  const TCase cases[] = {
      {"/data/qiro/", "/xdg", "/home/u", "/data/qiro"},
      {std::nullopt, "/xdg/", "/home/u", "/xdg/qiro-video-converter"},
      {"", "relative/xdg", "/home/u/", "/home/u/.local/share/qiro-video-converter"},
      {std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share/qiro-video-converter"},
  };
  for (const TCase& c : cases) {
    // The three objects are locals of the loop body, so each case runs with only its own three
    // values.
    TScopedEnvironment own("QIRO_DATA_DIR", c.own);
    TScopedEnvironment xdg("XDG_DATA_HOME", c.xdg);
    TScopedEnvironment home("HOME", c.home);
    EXPECT_EQ(DataFolder(), c.folder);
    // The common data folder is DataFolder plus one slash. The profile and output folders follow
    // HOME alone, which gives /home/u in every case, even when spelt "/home/u/".
    EXPECT_EQ(TGlobalObject::SpecialFolder(sfCommonAppData), std::string(c.folder) + "/");
    EXPECT_EQ(TGlobalObject::SpecialFolder(sfProfile), "/home/u/");
    EXPECT_EQ(DefaultOutputFolder(), "/home/u/videoconverter");
    EXPECT_EQ(ProfileFallbackFolder(), "/home/u/videoconverter");
  }
}

TEST(GlobalObject, FieldsAndTheTooShortRule) {
  TScopedEnvironment own("QIRO_DATA_DIR", "/data/qiro");
  TGlobalObject global;
  // Both ini paths sit in the data folder that QIRO_DATA_DIR sets above.
  EXPECT_EQ(global.SettingsIniPath(), "/data/qiro/qirovidozadarorivivuvurod.ini");
  EXPECT_EQ(global.FormatIniPath(), "/data/qiro/qirodiririzediduv.ini");
  EXPECT_EQ(global.AppTitle(), "Qiro Vidoz AD Arori Vivuvurod");
  EXPECT_EQ(global.VersionText(), TGlobalObject::ReadVersionText());
  EXPECT_FALSE(global.HelpUrl().empty());
  EXPECT_FALSE(global.HomeUrl().empty());

  // Paths need more than 3 characters (not bytes), the other fields at least 1.
  global.SetSettingsIniPath("/a/");
  // Four bytes in UTF-8 but three characters, so it is refused just like "/a/".
  global.SetFormatIniPath("/é/");
  EXPECT_EQ(global.SettingsIniPath(), "/data/qiro/qirovidozadarorivivuvurod.ini");
  EXPECT_EQ(global.FormatIniPath(), "/data/qiro/qirodiririzediduv.ini");
  global.SetSettingsIniPath("/a/b");
  global.SetFormatIniPath("/é/b");
  EXPECT_EQ(global.SettingsIniPath(), "/a/b");
  EXPECT_EQ(global.FormatIniPath(), "/é/b");
  global.SetAppTitle("");
  global.SetVersionText("");
  global.SetHelpUrl("");
  global.SetHomeUrl("");
  EXPECT_EQ(global.AppTitle(), "Qiro Vidoz AD Arori Vivuvurod");
  EXPECT_EQ(global.VersionText(), TGlobalObject::ReadVersionText());
  EXPECT_FALSE(global.HelpUrl().empty());
  global.SetAppTitle("T");
  global.SetHomeUrl("h");
  EXPECT_EQ(global.AppTitle(), "T");
  EXPECT_EQ(global.HomeUrl(), "h");
  // Settings() opens the path the setter accepted, not the one from construction.
  EXPECT_EQ(global.Settings().FileName(), "/a/b");
}

// RightString returns the last count characters, not bytes: "größe" with 2 gives "ße", and "x€"
// with 1 gives the three-byte "€". A count at or above the length gives the whole text, and zero
// or a negative count gives an empty string.
TEST(GlobalObject, RightString) {
  struct TCase {
    const char* text;
    int count;
    const char* right;
  };
  const TCase cases[] = {
      {"videoconverter", 3, "ter"},
      {"abc", 5, "abc"},
      {"abc", 3, "abc"},
      {"abc", 0, ""},
      {"abc", -2, ""},
      {"", 2, ""},
      {"größe", 2, "ße"},
      {"x€", 1, "€"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TGlobalObject::RightString(c.text, c.count), c.right) << c.text << " " << c.count;
}

TEST(GlobalObject, VersionText) {
  const std::pair<const char*, const char*> cases[] = {
      {"3.6.0.0", " 3.600 "},   {"0.1.0", " 0.100 "}, {"1.5", " 1.500 "},
      {"2.10.3.4", " 2.1034 "}, {"", " 0.000 "},
  };
  for (auto [version, text] : cases)
    EXPECT_EQ(VersionTextOf(version), text) << version;
  // ReadVersionText is the build's version text passed through VersionTextOf.
  EXPECT_EQ(ProgramVersion(), QIRO_VERSION_TEXT);
  EXPECT_EQ(TGlobalObject::ReadVersionText(), VersionTextOf(QIRO_VERSION_TEXT));
}

// A folder path is accepted with or without a trailing slash. A missing path, a regular file and
// the empty string are refused.
TEST(GlobalObject, CanWriteToFolder) {
  fixture::TTempDir dir;
  EXPECT_TRUE(TGlobalObject::CanWriteToFolder(dir.Path()));
  EXPECT_TRUE(TGlobalObject::CanWriteToFolder(dir.Path() + "/"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));  // the test file is gone again
  EXPECT_FALSE(TGlobalObject::CanWriteToFolder(dir.File("missing")));
  test::WriteText(dir.File("file"), "x");
  EXPECT_FALSE(TGlobalObject::CanWriteToFolder(dir.File("file")));
  EXPECT_FALSE(TGlobalObject::CanWriteToFolder(""));
  EXPECT_FALSE(TGlobalObject::CanWriteToFolder("/proc/self"));  // not writable, even for root
}

TEST(GlobalObject, LoginName) {
  const std::string name = TGlobalObject::LoginName();
  EXPECT_FALSE(name.empty());
  // The bound allows 254 characters of up to four UTF-8 bytes each, 1016 bytes in all.
  EXPECT_LE(name.size(), 254u * 4);
}

// HOME points at the temp folder, so the profile fallback is that folder's "videoconverter".
// AcceptedFolder returns the stored or default folder, or stores and returns the fallback when
// that folder cannot be written.
TEST(GlobalObject, FolderAcceptance) {
  fixture::TTempDir dir;
  TScopedEnvironment home("HOME", dir.Path());
  const TIniFile settings(dir.File("settings.ini"));

  // The built-in default does not exist yet: the profile fallback is stored.
  EXPECT_EQ(AcceptedFolder(settings, kOutputFolderKey), dir.File("videoconverter"));
  // The key is read back as "outputdir"; reading works with any spelling because names are
  // compared without letter case.
  EXPECT_EQ(settings.ReadString(kSettingsSection, "outputdir", ""), dir.File("videoconverter"));

  // A writable folder is accepted as it is; one that cannot be written is replaced.
  settings.WriteString(kSettingsSection, "snapOutPutDir", dir.Path());
  EXPECT_EQ(AcceptedFolder(settings, kSnapshotFolderKey), dir.Path());
  // A drive-letter path is not a writable folder here, so the fallback replaces it and is written
  // back.
  settings.WriteString(kSettingsSection, "snapOutPutDir", "c:\\videoconverter");
  EXPECT_EQ(AcceptedFolder(settings, kSnapshotFolderKey), dir.File("videoconverter"));
  EXPECT_EQ(settings.ReadString(kSettingsSection, "SnapOutPutDir", ""), dir.File("videoconverter"));
}

// The mount text follows the /proc/self/mountinfo layout: the mount point is the fifth field, with
// \040 standing for a space, and the type follows the " - " separator after any optional fields.
// The longest mount point equal to the path, or a prefix of it ending at "/", decides. Of two
// equal mount points the later line wins, so /mnt/share is nfs, while "/media/cdx" does not match
// "/media/cd". The bad line is skipped.
TEST(AppPlatform, FileSystemOfAPath) {
  const std::string mountInfo =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "30 22 11:0 / /media/cd ro,relatime shared:2 - iso9660 /dev/sr0 ro\n"
      "31 22 11:1 / /media/dvd\\040disc ro - udf /dev/sr1 ro\n"
      "32 22 0:40 / /mnt rw - tmpfs tmpfs rw\n"
      "33 32 0:41 / /mnt rw master:3 unbindable - nfs server:/x rw\n"
      "bad line\n";
  const std::pair<const char*, const char*> cases[] = {
      {"/home/u/videos", "ext4"},
      {"/media/cd", "iso9660"},
      {"/media/cd/a/b", "iso9660"},
      {"/media/cdx", "ext4"},
      {"/media/dvd disc/x", "udf"},
      {"/mnt/share", "nfs"},
      {"/", "ext4"},
  };
  for (auto [path, type] : cases)
    EXPECT_EQ(FileSystemTypeOf(path, mountInfo), type) << path;
  // With empty mount text nothing matches and the type is empty.
  EXPECT_EQ(FileSystemTypeOf("/x", ""), "");
  // The system temp folder is expected not to be on a CD-ROM.
  EXPECT_FALSE(IsOnCdRom(std::filesystem::temp_directory_path().string()));
}

}  // namespace
}  // namespace qiro
