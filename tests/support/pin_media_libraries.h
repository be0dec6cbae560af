#pragma once

#include <dlfcn.h>

#include <string>

#include "media/loader.h"

namespace qiro::test {

// Tests load and unload the media libraries many times. Keeping the files mapped for the whole
// process keeps the libraries' one-time allocations reachable, so the leak checker reports ours
// only; the loader's own state still starts empty.
inline void PinMediaLibraries() {
  for (int id = 0; id < kLibraryCount; ++id) {
    const std::string name = TFFmpegLoader::LibraryFileName(TLibraryId(id));
    dlopen(name.c_str(), RTLD_NOW | RTLD_NODELETE);
  }
}

}  // namespace qiro::test
