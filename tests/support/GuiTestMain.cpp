// Entry of the test programs of the Qt folders: a QApplication on the offscreen platform (unless
// the environment asks for another, as the run under a real X server does), the desktop look of
// the programs, then GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>

#include "DesktopLook.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  ApplyDesktopLook(app);
  return RUN_ALL_TESTS();
}
