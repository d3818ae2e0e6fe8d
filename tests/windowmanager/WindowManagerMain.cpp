// Entry of the window manager tests: a QApplication on the X server that
// scripts/with-window-manager.sh started and named in QUELLON_WM_DISPLAY, never on the machine's
// own display. Without that display the program runs on the offscreen platform and every test
// skips.
#include <gtest/gtest.h>

#include <QApplication>

#include "DesktopLook.h"
#include "WindowManagerSupport.h"

int main(int argc, char** argv) {
  const QByteArray display = qgetenv(kWindowManagerDisplayVariable);
  if (display.isEmpty()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  } else {
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  ApplyDesktopLook(app);
  return RUN_ALL_TESTS();
}
