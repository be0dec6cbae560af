#pragma once

#include <cstdint>
#include <string>

#include "media/av_ptr.h"

namespace qiro {

// The size of an existing regular file, or -1.
std::int64_t FileSizeOf(const std::string& path);

struct TFileContents {
  TAvBuffer<char> data;   // the bytes followed by a zero byte
  std::int64_t size = 0;  // bytes read plus the zero byte
  int result = 0;         // 0, -1 when the file cannot be opened, AVERROR(ENOMEM)
};

// Reads a whole file into a zero-terminated buffer of the libraries' allocator, as the
// encoders expect of two-pass statistics.
TFileContents ReadWholeFile(const std::string& name);

}  // namespace qiro
