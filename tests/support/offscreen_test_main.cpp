// The main of test programs that draw text or read pictures through QtGui without windows: one
// application object, on the off-screen platform, for every test of the process.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "pin_media_libraries.h"

int main(int argc, char** argv) {
  qiro::test::PinMediaLibraries();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
