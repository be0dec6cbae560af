#pragma once

#include <string>
#include <string_view>

#include "app/ini_file.h"

namespace qiro {

// What became of a folder the user picked for the output or the snapshot folder.
struct TFolderPick {
  bool changed = false;  // a folder was stored under the key
  std::string stored;    // the folder stored
  std::string message;   // a warning for the user; empty when there is none
};

// Takes the folder picked for the settings key `key`: nothing happens for an empty pick or the
// folder already shown; a path of fewer than 4 characters is refused with a message; a folder
// the program can write to is stored; any other is refused with the permission message, and
// the fallback folder in the user's profile is stored instead.
TFolderPick AcceptPickedFolder(const TIniFile& settings, std::string_view key,
                               const std::string& picked, const std::string& shown);

}  // namespace qiro
