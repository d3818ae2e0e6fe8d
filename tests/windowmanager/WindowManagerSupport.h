// What the window manager tests share: whether they have their display, waiting for the window
// manager to frame a window, and where a window lies as the X server has it.
#pragma once

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <string>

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

// The window's client area on the root window, as the X server has it.
inline QRect OnScreen(QWidget* w) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !w->windowHandle()) return {};
  xcb_connection_t* c = x11->connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_translate_coordinates_reply_t* r = xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, static_cast<xcb_window_t>(w->winId()), root, 0, 0), nullptr);
  if (!r) return {};
  const QRect at(QPoint(r->dst_x, r->dst_y), w->size());
  std::free(r);
  return at;
}

// The whole frame on the screen: the client area as the X server has it, grown by the margins
// the window manager gave it.
inline QRect FrameOnScreen(QWidget* w) {
  return OnScreen(w).marginsAdded(w->windowHandle()->frameMargins());
}

inline std::string RectText(QRect r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}
