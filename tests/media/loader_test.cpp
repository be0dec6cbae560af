#include <gtest/gtest.h>

#include "media/loader.h"

namespace qiro {
namespace {

TEST(Loader, LoadsConverterLibraries) {
  TFFmpegLoader& loader = FFLoader();
  ASSERT_TRUE(loader.LoadSet(ConverterLibraries)) << loader.LastError();
  EXPECT_TRUE(loader.AllLoaded(ConverterLibraries));
}

}  // namespace
}  // namespace qiro
