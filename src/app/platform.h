#pragma once

#include <string>
#include <string_view>

// What the program asks of the operating system, in one place.
namespace qiro {

// The folder of the settings and format profile files, without a trailing "/":
// $QIRO_DATA_DIR when set, else $XDG_DATA_HOME/qiro-video-converter, else
// ~/.local/share/qiro-video-converter. Empty only when no home folder can be found.
std::string DataFolder();

// The user's home folder: $HOME, else the user's entry in the password database, else the
// system's temporary folder (a process without a home still gets a working folder).
std::string HomeFolder();

// The folder that stands for the output and snapshot folders' built-in default.
std::string DefaultOutputFolder();
// The "videoconverter" folder in the user's profile folder, where an output or snapshot
// folder that cannot be written falls back to.
std::string ProfileFallbackFolder();

// The name of the user running the program; empty when it cannot be found.
std::string LoginUserName();

// True only if a file with a unique name starting with `prefix` can be created in `folder` and
// deleted again.
bool CanCreateFileIn(const std::string& folder, const std::string& prefix);

// The type of the file system that holds `path` (absolute, without symbolic links) according
// to a /proc/self/mountinfo text: that of the last mount on the longest mount point containing
// it ("ext4", "iso9660", ...); empty when no mount holds it.
std::string FileSystemTypeOf(const std::string& path, std::string_view mountInfo);
// True when the path lies on an optical disc (a file system of type iso9660 or udf), by the
// mount table given or by this process's own.
bool IsOnCdRom(const std::string& path, std::string_view mountInfo);
bool IsOnCdRom(const std::string& path);
// This process's mount table (/proc/self/mountinfo); empty when it cannot be read.
std::string MountTable();

// The program's version as the build gives it ("0.1.0").
std::string ProgramVersion();

}  // namespace qiro

namespace qiro {

// Asks the system to power the computer off (applications are not asked first). False with the
// reason in `error` when the request was refused or could not be made.
bool PowerOffComputer(std::string* error);

}  // namespace qiro
