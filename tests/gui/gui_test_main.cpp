// The main of the window tests: one application object for every test of the process.
#include <gtest/gtest.h>

#include <QApplication>

#include "pin_media_libraries.h"

int main(int argc, char** argv) {
  qiro::test::PinMediaLibraries();
  // Windows are drawn off screen unless the caller chose a platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  return RUN_ALL_TESTS();
}
