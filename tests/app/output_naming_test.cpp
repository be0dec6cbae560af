/*
 * Tests the output file name builder. The name is the source's base name with "_(new)" put before
 * the requested suffix, and it is numbered _(new_1), _(new_2) while earlier names exist as files.
 * When the configured output folder cannot be created, the name falls back to a "videoconverter"
 * folder under HOME, a warning goes to the callback, and the setting is rewritten.
 */
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "app/ini_file.h"
#include "app/output_naming.h"
#include "app/settings_names.h"
#include "temp_dir.h"

namespace qiro {
namespace {

TEST(OutputNaming, NeverTheNameOfAnExistingFile) {
  fixture::TTempDir folder;
  const TIniFile settings(folder.File("settings.ini"));
  settings.WriteString(kSettingsSection, kOutputFolderKey, folder.File("out"));
  // Only the last extension is dropped, so the base name here is "holiday.clip".
  const std::string source = "/videos/holiday.clip.avi";
  const std::string first = MakeOutputName(settings, source, ".mp4", nullptr);
  EXPECT_EQ(first, folder.File("out/holiday.clip_(new).mp4"));
  // Writing the file takes the first name, so the next call has to move on to the numbered form.
  std::ofstream(first) << "x";
  EXPECT_EQ(MakeOutputName(settings, source, ".mp4", nullptr),
            folder.File("out/holiday.clip_(new_1).mp4"));
  std::ofstream(folder.File("out/holiday.clip_(new_1).mp4")) << "x";
  EXPECT_EQ(MakeOutputName(settings, source, ".mp4", nullptr),
            folder.File("out/holiday.clip_(new_2).mp4"));
  // Another suffix is another name.
  EXPECT_EQ(MakeOutputName(settings, source, "_ipod.mp4", nullptr),
            folder.File("out/holiday.clip_(new)_ipod.mp4"));
}

TEST(OutputNaming, AnUncreatableFolderFallsBackToTheDefault) {
  fixture::TTempDir folder;
  // HOME is pointed at the temp folder so the default folder is created inside it; setenv changes
  // the process environment for the rest of the run.
  setenv("HOME", folder.Path().c_str(), 1);
  // A regular file named "file" makes "file/sub" impossible to create as a folder.
  std::ofstream(folder.File("file")) << "not a folder";
  const TIniFile settings(folder.File("settings.ini"));
  settings.WriteString(kSettingsSection, kOutputFolderKey, folder.File("file/sub"));
  std::string warning;
  const std::string name = MakeOutputName(settings, "/videos/a.avi", ".mp4",
                                          [&](const std::string& text) { warning = text; });
  const std::string fallback = folder.File("videoconverter");
  EXPECT_EQ(name, fallback + "/a_(new).mp4");
  EXPECT_EQ(warning, "Cannot create output directory:" + folder.File("file/sub") +
                         ".It will create default directory " + fallback + "!");
  // The stored folder is replaced by the fallback, not just used for this one name.
  EXPECT_EQ(settings.ReadString(kSettingsSection, kOutputFolderKey, ""), fallback);
}

}  // namespace
}  // namespace qiro
