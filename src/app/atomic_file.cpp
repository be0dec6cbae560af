/*
 * Writes files so that a reader sees either the old contents or all of the new. The text goes into
 * a uniquely named temporary file next to the target and is flushed with fsync. It is then either
 * renamed over the target, or moved into place only when no file of that name exists. The folder
 * is flushed afterwards, so the new entry lasts too. TFd closes its descriptor on every way out,
 * and failures go to an optional error string. ReadTextFile reads a whole regular file up to a
 * size limit and tells a missing file apart from an unreadable one.
 */
#include "app/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

namespace qiro {
namespace {

namespace fs = std::filesystem;

std::string ErrnoText(int code) {
  return std::generic_category().message(code);
}

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr)
    *error = text;
}

// Closes the descriptor when it goes.
class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  int Get() const { return fd_; }
  // Closes now and reports the result, which may carry a delayed write error.
  bool Close() {
    // fd_ is cleared before closing, so the destructor never closes the descriptor a second time,
    // even when this close fails.
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// write may take fewer bytes than asked, so the loop goes on from the rest. EINTR is retried; any
// other error returns false with errno still set.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    data.remove_prefix(std::size_t(written));
  }
  return true;
}

// The file a write replaces: the target of a symbolic link that points to an existing file.
std::string WriteTarget(const std::string& path) {
  // The error_code overloads keep a bad link or a failed stat from throwing. A dangling link falls
  // through to the path itself, so the link is replaced rather than its target.
  std::error_code ec;
  if (fs::is_symlink(path, ec) && fs::exists(path, ec)) {
    const fs::path target = fs::canonical(path, ec);
    if (!ec)
      return target.string();
  }
  return path;
}

std::string FolderOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  // A bare file name gives ".", so the temporary file and the folder flush use the current folder.
  return parent.empty() ? std::string(".") : parent.string();
}

// A new file of a unique name next to `path`, holding `contents` on the disk; its name is
// returned, empty on failure (nothing left behind).
std::string WriteTemporary(const std::string& path, std::string_view contents, int mode,
                           std::string* error) {
  // The same folder keeps the rename on one file system. For "/a/notes.txt" the name is
  // "/a/.notes.txt.tmp-" followed by 16 hex digits.
  const std::string stem = FolderOf(path) + "/." + fs::path(path).filename().string() + ".tmp-";
  std::random_device entropy;
  std::mt19937_64 random(entropy());
  // O_EXCL turns a name clash into EEXIST and another try, up to 100 of them. Any other open error
  // gives up at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    const std::string name = stem + suffix;
    TFd file(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (file.Get() < 0) {
      if (errno == EEXIST)
        continue;
      SetError(error,
               "Cannot create a temporary file in " + FolderOf(path) + ": " + ErrnoText(errno));
      return {};
    }
    // The old file's permission bits are set. With -1 the file keeps 0666 less the umask.
    if (mode >= 0)
      ::fchmod(file.Get(), mode_t(mode));
    const bool done = WriteAll(file.Get(), contents) && ::fsync(file.Get()) == 0;
    // errno from the write or fsync is kept before Close can overwrite it. A failed write reports
    // its own errno; a failed close after a good write reports the close's.
    const int code = errno;
    if (!file.Close() || !done) {
      SetError(error, "Cannot write " + path + ": " + ErrnoText(done ? errno : code));
      ::unlink(name.c_str());
      return {};
    }
    return name;
  }
  SetError(error, "Cannot create a temporary file in " + FolderOf(path));
  return {};
}

// A rename is durable once the folder's entry is on the disk too.
void SyncFolder(const std::string& folder) {
  // A failed folder flush is ignored: the rename has already taken effect.
  TFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.Get() >= 0)
    ::fsync(directory.Get());
}

}  // namespace

// A missing file, or a path through something that is not a folder, returns the default rsMissing
// with empty text.
TTextFile ReadTextFile(const std::string& path, std::size_t limit) {
  TTextFile result;
  // Not blocking on a FIFO in place of the file; regular files ignore the flag.
  TFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.Get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      return result;
    result.status = rsFailed;
    result.error = "Cannot read " + path + ": " + ErrnoText(errno);
    return result;
  }
  struct stat info {};
  // fstat on the open descriptor checks the very file that was opened, not whatever the path names
  // later.
  if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    result.status = rsFailed;
    result.error = "Cannot read " + path + ": not a regular file";
    return result;
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(file.Get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR)
        continue;
      result.status = rsFailed;
      result.error = "Cannot read " + path + ": " + ErrnoText(errno);
      return result;
    }
    if (count == 0)
      break;
    // The limit is checked before appending. A file of exactly `limit` bytes is read; one byte
    // more fails.
    if (text.size() + std::size_t(count) > limit) {
      result.status = rsFailed;
      result.error = "Cannot read " + path + ": the file is too large";
      return result;
    }
    text.append(buffer, std::size_t(count));
  }
  result.status = rsRead;
  result.text = std::move(text);
  return result;
}

bool ReplaceFileContents(const std::string& path, std::string_view contents, std::string* error,
                         const TBeforeReplace& beforeReplace) {
  const std::string target = WriteTarget(path);
  struct stat info {};
  // Keeps the setuid, setgid and sticky bits as well as the permissions. A target that doesn't
  // exist gives -1.
  const int mode = ::stat(target.c_str(), &info) == 0 ? int(info.st_mode & 07777) : -1;
  const std::string temporary = WriteTemporary(target, contents, mode, error);
  if (temporary.empty())
    return false;
  // The callback runs once the temporary file is on the disk. Refusing removes that file and
  // leaves the old one untouched.
  if (beforeReplace && !beforeReplace()) {
    ::unlink(temporary.c_str());
    SetError(error, "Writing " + path + " was interrupted");
    return false;
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    SetError(error, "Cannot replace " + path + ": " + ErrnoText(errno));
    ::unlink(temporary.c_str());
    return false;
  }
  SyncFolder(FolderOf(target));
  return true;
}

bool CreateFileExclusively(const std::string& path, std::string_view contents, std::string* error) {
  const std::string temporary = WriteTemporary(path, contents, -1, error);
  if (temporary.empty())
    return false;
  // RENAME_NOREPLACE fails with EEXIST when the name is taken. The check and the move happen as
  // one step.
  int result = ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
  if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // File systems without the no-replace rename still refuse to link over an existing name.
    result = ::link(temporary.c_str(), path.c_str());
    const int code = errno;
    ::unlink(temporary.c_str());
    errno = code;
  }
  if (result != 0) {
    const int code = errno;
    ::unlink(temporary.c_str());
    SetError(error, code == EEXIST ? path + " already exists"
                                   : "Cannot create " + path + ": " + ErrnoText(code));
    return false;
  }
  SyncFolder(FolderOf(path));
  return true;
}

}  // namespace qiro
