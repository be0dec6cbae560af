/*
 * Reports a regular file's size and reads a whole file into a zero-terminated buffer from the
 * libraries' allocator.
 */
#include "media/file_util.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace qiro {

std::int64_t FileSizeOf(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error))
    return -1;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? -1 : std::int64_t(size);
}

TFileContents ReadWholeFile(const std::string& name) {
  TFileContents contents;
  // The file is closed by fclose on every return path.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(name.c_str(), "rb"), &std::fclose);
  if (!file) {
    contents.result = -1;
    return contents;
  }
  if (std::fseek(file.get(), 0, SEEK_END) != 0) {
    contents.result = -1;
    return contents;
  }
  const long size = std::ftell(file.get());
  std::rewind(file.get());
  if (size < 0) {
    contents.result = -1;
    return contents;
  }
  // One byte more than the file holds, for the terminator; an empty file gets a one-byte buffer.
  contents.data.reset(static_cast<char*>(lib::av_malloc(std::size_t(size) + 1)));
  if (!contents.data) {
    contents.result = AVERROR(ENOMEM);
    return contents;
  }
  const std::size_t read = std::fread(contents.data.get(), 1, std::size_t(size), file.get());
  contents.data.get()[read] = '\0';
  // A short read is not an error: size is the bytes actually read plus one, so 100 bytes read
  // gives 101.
  contents.size = std::int64_t(read) + 1;
  return contents;
}

}  // namespace qiro
