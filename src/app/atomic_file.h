#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qiro {

enum TReadStatus { rsRead, rsMissing, rsFailed };

struct TTextFile {
  TReadStatus status = rsMissing;
  std::string text;   // rsRead: the whole file
  std::string error;  // rsFailed: why
};

// Reads a whole file of at most `limit` bytes. A file that exists but cannot be read (a folder,
// no permission, an I/O error, too large) is rsFailed, so that callers never take it for empty.
TTextFile ReadTextFile(const std::string& path, std::size_t limit = 64u << 20);

// Called after the new contents are on disk in the temporary file and before it replaces the
// old file; false stops the write there (tests use it to interrupt a write).
using TBeforeReplace = std::function<bool()>;

// Replaces the file's contents so that it is never left half written: the text goes to a new
// file in the same folder, is flushed to the disk and renamed over the file (a symbolic link is
// followed, its target replaced). An existing file keeps its permission bits. On failure the old
// file is untouched, no temporary file is left, and `error` (when given) says why.
bool ReplaceFileContents(const std::string& path, std::string_view contents,
                         std::string* error = nullptr, const TBeforeReplace& beforeReplace = {});

// Creates the file with the contents, the same way, only if no file of that name exists; an
// existing file is never replaced, even one created at the same moment by another process.
// False when the file exists (`error` then says so) or cannot be written.
bool CreateFileExclusively(const std::string& path, std::string_view contents,
                           std::string* error = nullptr);

}  // namespace qiro
