/*
 * Decides what becomes of a picked folder: empty or unchanged picks change nothing, very short
 * paths are refused, and any other pick is written under the key, replaced by the profile fallback
 * folder when the program cannot write there.
 */
#include "app/folder_pick.h"

#include "app/global_object.h"
#include "app/platform.h"
#include "app/settings_names.h"
#include "app/utf8_text.h"

namespace qiro {
namespace {

// A drive root is too short to be a folder for files; "/" is the one on this system.
constexpr std::size_t kShortestFolder = 4;

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

TFolderPick AcceptPickedFolder(const TIniFile& settings, std::string_view key,
                               const std::string& picked, const std::string& shown) {
  TFolderPick pick;
  if (picked.empty() || picked == shown)
    return pick;
  // "C:\" has 3 characters and "/" one, so both are refused.
  if (Utf8Length(picked) < kShortestFolder) {
    pick.message = "The path " + picked + " is not a valid directory.";
    return pick;
  }
  pick.changed = true;
  pick.stored = picked;
  if (!TGlobalObject::CanWriteToFolder(picked)) {
    pick.message = "You login as " + Trimmed(TGlobalObject::LoginName()) +
                   " .You don't have permission to write to directory:" + picked;
    // The message still names the picked folder, while `changed` stays true and the fallback is
    // what gets stored.
    pick.stored = ProfileFallbackFolder();
  }
  settings.WriteString(kSettingsSection, key, pick.stored);
  return pick;
}

}  // namespace qiro
