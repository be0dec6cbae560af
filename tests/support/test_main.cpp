// The main of every test program.
#include <gtest/gtest.h>

#include "pin_media_libraries.h"

int main(int argc, char** argv) {
  qiro::test::PinMediaLibraries();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
