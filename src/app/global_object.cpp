/*
 * Holds the paths of the settings and format profile files, plus the title, version text and web
 * addresses, with setters that refuse too-short values. It also offers static helpers for folders,
 * the login name and text. SpecialFolder supplies the data folder for both default paths, and
 * VersionTextOf builds the version text. AcceptedFolder checks that a stored output folder is
 * writable; if not, it falls back and writes the fallback back.
 */
#include "app/global_object.h"

#include <charconv>

#include "app/platform.h"
#include "app/profile_install.h"
#include "app/settings_names.h"
#include "app/utf8_text.h"

namespace qiro {
namespace {

constexpr const char* kAppTitle = "Qiro Vidoz AD Arori Vivuvurod";
constexpr const char* kHelpUrl = "https://qiro-video-converter.example/help/";
constexpr const char* kHomeUrl = "https://qiro-video-converter.example/";

// Keeps `field` when `value` has fewer than `minimum` characters.
void SetAtLeast(std::string& field, const std::string& value, std::size_t minimum) {
  // Length is counted in characters through Utf8Length, so a path setter rejects "a/b" (3
  // characters) and keeps the old path.
  if (Utf8Length(value) >= minimum)
    field = value;
}

}  // namespace

TIniFile TGlobalObject::Formats() const {
  // The built-in profile text is passed as the text a missing file reads as.
  return TIniFile(formatIniPath_, DefaultFormatProfileText());
}

TGlobalObject::TGlobalObject()
    : settingsIniPath_(SpecialFolder(sfCommonAppData) + std::string(kSettingsFileName)),
      formatIniPath_(SpecialFolder(sfCommonAppData) + std::string(kFormatFileName)),
      appTitle_(kAppTitle),
      versionText_(ReadVersionText()),
      helpUrl_(kHelpUrl),
      homeUrl_(kHomeUrl) {}

void TGlobalObject::SetSettingsIniPath(const std::string& value) {
  SetAtLeast(settingsIniPath_, value, 4);
}

void TGlobalObject::SetFormatIniPath(const std::string& value) {
  SetAtLeast(formatIniPath_, value, 4);
}

void TGlobalObject::SetAppTitle(const std::string& value) {
  SetAtLeast(appTitle_, value, 1);
}

void TGlobalObject::SetVersionText(const std::string& value) {
  SetAtLeast(versionText_, value, 1);
}

void TGlobalObject::SetHelpUrl(const std::string& value) {
  SetAtLeast(helpUrl_, value, 1);
}

void TGlobalObject::SetHomeUrl(const std::string& value) {
  SetAtLeast(homeUrl_, value, 1);
}

std::string TGlobalObject::RightString(std::string_view text, int count) {
  return count <= 0 ? std::string() : Utf8Right(text, std::size_t(count));
}

std::string TGlobalObject::ReadVersionText() {
  return VersionTextOf(ProgramVersion());
}

bool TGlobalObject::CanWriteToFolder(const std::string& folder) {
  return CanCreateFileIn(folder, "DA");
}

std::string TGlobalObject::LoginName() {
  return LoginUserName();
}

std::string TGlobalObject::SpecialFolder(TSpecialFolder id) {
  std::string folder;
  switch (id) {
    case sfCommonAppData:
      folder = DataFolder();
      break;
    case sfProfile:
      folder = HomeFolder();
      break;
  }
  // Both folders get a trailing slash so file names can be appended directly. An unknown folder
  // stays empty, which leaves a bare file name after appending.
  if (!folder.empty() && !folder.ends_with('/'))
    folder += '/';
  return folder;
}

std::string VersionTextOf(std::string_view version) {
  unsigned parts[4] = {0, 0, 0, 0};
  for (unsigned& part : parts) {
    const std::size_t dot = version.find('.');
    const std::string_view text = version.substr(0, dot);
    // from_chars leaves the part at 0 when the text does not start with a digit, and stops at the
    // first non-digit, so "3a" counts as 3.
    std::from_chars(text.data(), text.data() + text.size(), part);
    // With "3.6", the loop fills in 3 and 6 and stops, leaving release and build at 0, so the text
    // is " 3.600 ".
    if (dot == std::string_view::npos)
      break;
    version.remove_prefix(dot + 1);
  }
  return " " + std::to_string(parts[0]) + "." + std::to_string(parts[1]) +
         std::to_string(parts[2]) + std::to_string(parts[3]) + " ";
}

std::string AcceptedFolder(const TIniFile& settings, std::string_view key) {
  const std::string folder = settings.ReadString(kSettingsSection, key, DefaultOutputFolder());
  if (TGlobalObject::CanWriteToFolder(folder))
    return folder;
  // The fallback is stored under the same key so later reads start from it rather than from the
  // rejected folder; whether that write succeeds is not checked.
  const std::string fallback = ProfileFallbackFolder();
  settings.WriteString(kSettingsSection, key, fallback);
  return fallback;
}

}  // namespace qiro
