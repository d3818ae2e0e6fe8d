// What the window manager tests share: whether they have their display, and waiting for the
// window manager to frame a window.
#pragma once

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "GuiTestSupport.h"

inline constexpr char kWindowManagerDisplayVariable[] = "QUELLON_WM_DISPLAY";

inline bool HaveWindowManagerDisplay() {
  return !qEnvironmentVariableIsEmpty(kWindowManagerDisplayVariable) &&
         QGuiApplication::platformName() == QLatin1String("xcb");
}

#define SKIP_WITHOUT_WINDOW_MANAGER()                                                               \
  do {                                                                                              \
    if (!HaveWindowManagerDisplay())                                                                \
      GTEST_SKIP() << "no X server with a window manager: QUELLON_WM_DISPLAY is not set (the test " \
                      "command starts one through scripts/with-window-manager.sh)";                 \
  } while (0)

// The window's frame as the window manager has it.
inline QRect FrameOf(QWidget* w) {
  QWindow* window = w->windowHandle();
  if (!window) return w->frameGeometry();
  return {window->framePosition(), w->size().grownBy(window->frameMargins())};
}

// The window is shown, the window manager has framed it (its title bar and borders are known) and
// its placement is done.
inline bool Framed(QWidget* w) {
  QWindow* window = w->windowHandle();
  return w->isVisible() && window && !window->frameMargins().isNull() &&
         !w->findChild<QObject*>(QStringLiteral("FramedPlacement"), Qt::FindDirectChildrenOnly);
}

// Waits until the window is framed and stays so, at the same place, for a moment: the window
// manager's last word on it.
inline void WaitFramed(QWidget* w) {
  QElapsedTimer steady;
  QPoint at;
  const bool settled = WaitFor(
      [&] {
        if (!Framed(w)) {
          steady.invalidate();
        } else if (!steady.isValid() || FrameOf(w).topLeft() != at) {
          at = FrameOf(w).topLeft();
          steady.start();
        }
        return steady.isValid() && steady.elapsed() >= 200;
      },
      kGuiDeadlineMs);
  ASSERT_TRUE(settled) << w->objectName().toStdString() << " was not framed by the window manager";
}

// The whole frame, title bar included, lies on the desktop.
inline ::testing::AssertionResult FrameOnDesktop(QWidget* w) {
  const QRect desk = w->screen()->availableGeometry();
  const QRect frame = FrameOf(w);
  if (desk.contains(frame)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << w->objectName().toStdString() << " frame " << frame.x() << "," << frame.y() << " "
         << frame.width() << "x" << frame.height() << " is not inside the desktop " << desk.width() << "x"
         << desk.height();
}
