#pragma once

#include <string>
#include <string_view>

#include "app/ini_file.h"

namespace qiro {

enum TSpecialFolder {
  sfCommonAppData,  // where the settings and format profile files live
  sfProfile,        // the user's home folder
};

// The paths of the two settings files and the texts and file routines every window uses. One
// exists while the main window exists.
class TGlobalObject {
 public:
  // The two files in the data folder; the title, this build's version text and the addresses.
  TGlobalObject();

  // A new value that is too short keeps the old one: the paths need more than 3 characters,
  // the other fields at least 1.
  const std::string& SettingsIniPath() const { return settingsIniPath_; }
  void SetSettingsIniPath(const std::string& value);
  const std::string& FormatIniPath() const { return formatIniPath_; }
  void SetFormatIniPath(const std::string& value);
  const std::string& AppTitle() const { return appTitle_; }
  void SetAppTitle(const std::string& value);
  const std::string& VersionText() const { return versionText_; }
  void SetVersionText(const std::string& value);
  const std::string& HelpUrl() const { return helpUrl_; }
  void SetHelpUrl(const std::string& value);
  const std::string& HomeUrl() const { return homeUrl_; }
  void SetHomeUrl(const std::string& value);

  TIniFile Settings() const { return TIniFile(settingsIniPath_); }
  // The format profile file; while it does not exist (a data folder that cannot be created),
  // the built-in profile stands in for it, so formats keep their video.
  TIniFile Formats() const;

  // The last `count` characters of the text, or all of it when it is shorter.
  static std::string RightString(std::string_view text, int count);
  // " 0.100 " for version 0.1.0: see VersionTextOf.
  static std::string ReadVersionText();
  // True only if a uniquely named file starting with "DA" can be created in the folder and
  // deleted again.
  static bool CanWriteToFolder(const std::string& folder);
  // The user's name, at most 254 characters.
  static std::string LoginName();
  // The folder with a trailing "/", or empty when it is not known.
  static std::string SpecialFolder(TSpecialFolder id);

 private:
  std::string settingsIniPath_;
  std::string formatIniPath_;
  std::string appTitle_;
  std::string versionText_;
  std::string helpUrl_;
  std::string homeUrl_;
};

// The version text of a version "major.minor.release.build" (missing parts are 0): a blank,
// major, ".", then minor, release and build written together, and a blank; "3.6.0.0" gives
// " 3.600 ".
std::string VersionTextOf(std::string_view version);

// The output or snapshot folder stored under `key` of the "settings" section, accepted only
// when the program can write to it; otherwise the profile fallback folder replaces it and is
// written back.
std::string AcceptedFolder(const TIniFile& settings, std::string_view key);

}  // namespace qiro
