#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/global_object.h"
#include "app/ini_document.h"

namespace qiro {

// The format profile file the program ships (resources/qirodiririzediduv.ini, built in).
std::string_view DefaultFormatProfileText();

// The user settings file of a fresh installation: the chosen format (code 1 under its own
// name) and, for every format, the choices the output settings dialog's Default then OK would
// store, taken from `formats`, but with the letterbox zoom that keeps the picture's shape.
std::string InitialSettingsText(const TIniDocument& formats);

struct TInstallResult {
  bool formatFileInstalled = false;
  bool settingsFileInstalled = false;
  std::vector<std::string> errors;  // clear messages of what could not be done
};

// First start: creates the data folder and puts the built-in format profile file and an initial
// user settings file in place where they are missing. Files that exist are never touched, even
// damaged ones; the settings follow the format profile file that is in place. The CLI and the
// GUI call it at start-up.
TInstallResult InstallDefaultFiles(const TGlobalObject& global);

}  // namespace qiro
