/*
 * Gives the program its Linux and POSIX facts. Folders come from environment variables, then the
 * password database, then the temporary directory. It also supplies a trimmed login name and a
 * writability test that creates and removes a temporary file. The file system type under a path is
 * read from /proc/self/mountinfo, and IsOnCdRom compares it with disc types. Power-off runs
 * systemctl and reports its exit status.
 */
#include "app/platform.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "app/utf8_text.h"
#include "qiro_version.h"

namespace qiro {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDataFolderName = "qiro-video-converter";
constexpr const char* kVideoFolderName = "videoconverter";
// The longest login name the program keeps.
constexpr std::size_t kMaxLoginName = 254;

// An unset variable and an empty one both give "", and callers treat both as absent.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// The password database entry of the user running the program.
bool PasswordEntry(std::string& name, std::string& home) {
  // sysconf may return -1 when there is no limit; 16384 bytes is used then.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A failed lookup and a uid with no entry both give false and leave the outputs untouched.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr)
    return false;
  name = found->pw_name != nullptr ? found->pw_name : "";
  home = found->pw_dir != nullptr ? found->pw_dir : "";
  return true;
}

std::string WithoutTrailingSlash(std::string path) {
  // A lone "/" is kept, so the root never becomes empty.
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

// Mount points in mountinfo have blanks, tabs, line breaks and backslashes as octal escapes.
std::string Unescape(std::string_view field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto octal = [&](std::size_t at, char last) {
      return at < field.size() && field[at] >= '0' && field[at] <= last;
    };
    // Only \000 to \377 are decoded, so the byte stays at most 255: "\040" is 4 * 8 = 32, a blank.
    if (field[i] == '\\' && octal(i + 1, '3') && octal(i + 2, '7') && octal(i + 3, '7')) {
      text += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

bool Contains(const std::string& mountPoint, const std::string& path) {
  if (mountPoint == "/")
    return path.starts_with('/');
  // Matches whole path components only: "/mnt/a" contains "/mnt/a/b" but not "/mnt/ab".
  return path == mountPoint || (path.size() > mountPoint.size() && path.starts_with(mountPoint) &&
                                path[mountPoint.size()] == '/');
}

}  // namespace

std::string HomeFolder() {
  std::string home = Environment("HOME");
  if (home.empty()) {
    std::string name;
    PasswordEntry(name, home);
  }
  if (home.empty()) {
    std::error_code ignored;
    // Last resort when neither HOME nor the password entry names a folder.
    home = fs::temp_directory_path(ignored).string();
  }
  return WithoutTrailingSlash(home);
}

std::string DataFolder() {
  const std::string own = Environment("QIRO_DATA_DIR");
  if (!own.empty()) {
    std::error_code ignored;
    const fs::path absolute = fs::absolute(own, ignored);
    // If making the path absolute fails, it is used as given.
    return WithoutTrailingSlash(absolute.empty() ? own : absolute.string());
  }
  // A relative XDG_DATA_HOME is invalid and ignored.
  const std::string xdg = Environment("XDG_DATA_HOME");
  if (xdg.starts_with('/'))
    return WithoutTrailingSlash(xdg) + "/" + kDataFolderName;
  const std::string home = HomeFolder();
  if (home.empty())
    return {};
  return WithoutTrailingSlash(home) + "/.local/share/" + kDataFolderName;
}

std::string DefaultOutputFolder() {
  return ProfileFallbackFolder();
}

std::string ProfileFallbackFolder() {
  const std::string home = HomeFolder();
  // For a home of "/" this gives "/videoconverter" rather than "//videoconverter".
  return (home == "/" ? std::string() : home) + "/" + kVideoFolderName;
}

std::string LoginUserName() {
  std::string name;
  std::string home;
  // Falls back to USER, then LOGNAME; the result is then cut by Utf8Left to kMaxLoginName.
  if (!PasswordEntry(name, home) || name.empty())
    name = Environment("USER");
  if (name.empty())
    name = Environment("LOGNAME");
  return Utf8Left(name, kMaxLoginName);
}

bool CanCreateFileIn(const std::string& folder, const std::string& prefix) {
  if (folder.empty())
    return false;
  std::string name = WithoutTrailingSlash(folder);
  name += (name == "/" ? "" : "/") + prefix + "XXXXXX";
  // mkstemp fills in the XXXXXX and creates the file; success needs both the creation and the
  // unlink.
  const int fd = ::mkstemp(name.data());
  if (fd < 0)
    return false;
  ::close(fd);
  return ::unlink(name.c_str()) == 0;
}

std::string FileSystemTypeOf(const std::string& path, std::string_view mountInfo) {
  std::string type;
  std::size_t bestLength = 0;
  std::istringstream lines{std::string(mountInfo)};
  std::string line;
  while (std::getline(lines, line)) {
    // id parent major:minor root mount-point options [optional fields...] - type source ...
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;)
      words.push_back(word);
    // Fields 0 to 5 are fixed, then optional fields run until "-", after which comes the type.
    std::size_t separator = 6;
    while (separator < words.size() && words[separator] != "-")
      ++separator;
    // Lines too short or with nothing after "-" are skipped.
    if (words.size() < 5 || separator + 1 >= words.size())
      continue;
    const std::string mountPoint = WithoutTrailingSlash(Unescape(words[4]));
    // A later mount on the same point hides the earlier one.
    if (Contains(mountPoint, path) && mountPoint.size() >= bestLength) {
      bestLength = mountPoint.size();
      type = words[separator + 1];
    }
  }
  return type;
}

bool IsOnCdRom(const std::string& path, std::string_view mountInfo) {
  std::error_code ec;
  // Resolving symlinks means a link pointing into a disc mount counts as on the disc.
  const fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec)
    return false;
  const std::string type = FileSystemTypeOf(resolved.string(), mountInfo);
  // iso9660 and udf are the two disc file systems checked.
  return type == "iso9660" || type == "udf";
}

bool IsOnCdRom(const std::string& path) {
  return IsOnCdRom(path, MountTable());
}

std::string MountTable() {
  // An unreadable file yields empty text, so no mount matches and IsOnCdRom gives false.
  std::ifstream file("/proc/self/mountinfo");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string ProgramVersion() {
  return QIRO_VERSION_TEXT;
}

}  // namespace qiro

namespace qiro {

bool PowerOffComputer(std::string* error) {
  // status is the raw wait status; only a zero exit counts as success.
  const int status = std::system("systemctl poweroff -i");
  if (status == 0)
    return true;
  // The message is optional; with a null pointer only false is returned.
  if (error != nullptr) {
    *error = "The computer could not be shut down (systemctl poweroff -i ended with status " +
             std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : status) + ").";
  }
  return false;
}

}  // namespace qiro
