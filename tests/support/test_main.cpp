// The main of every test program.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "media/loader.h"

namespace {

// Tests load and unload the media libraries many times. Keeping the files mapped for the whole
// process keeps the libraries' one-time allocations reachable, so the leak checker reports ours
// only; the loader's own state still starts empty.
void PinMediaLibraries() {
  for (int id = 0; id < qiro::kLibraryCount; ++id) {
    const std::string name = qiro::TFFmpegLoader::LibraryFileName(qiro::TLibraryId(id));
    dlopen(name.c_str(), RTLD_NOW | RTLD_NODELETE);
  }
}

}  // namespace

int main(int argc, char** argv) {
  PinMediaLibraries();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
