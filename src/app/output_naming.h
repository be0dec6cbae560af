#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/ini_file.h"

namespace qiro {

// Shows a warning to the user (a message box titled "Warning" in the windows).
using TWarningBox = std::function<void(const std::string& text)>;

// The folder stored under `key` in the "settings" section, created when missing; one that
// cannot be made is replaced, after the warning, by the default one, which is stored.
std::string EnsureStoredFolder(const TIniFile& settings, std::string_view key,
                               const TWarningBox& warn);

// The path an output of `sourcePath` gets: the output folder, the source's name without its
// extension, "_(new)" (or "_(new_1)", "_(new_2)", ... when that exists) and `suffix`. Never the
// name of an existing file. An output folder that cannot be created is replaced, after the
// warning, by the default one, which is stored.
std::string MakeOutputName(const TIniFile& settings, const std::string& sourcePath,
                           const std::string& suffix, const TWarningBox& warn);

}  // namespace qiro
