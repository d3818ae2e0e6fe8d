/*
 * Reads and sets where a window's frame sits, through its native window once it is created, else
 * through the widget's own pos and move.
 */
#include "FramePosition.h"

#include <QWidget>
#include <QWindow>

QPoint FramePosition(const QWidget* window) {
  if (window->testAttribute(Qt::WA_WState_Created) && window->windowHandle() && window->isVisible())
    return window->windowHandle()->framePosition();
  return window->pos();
}

void MoveFrameTo(QWidget* window, QPoint at) {
  QWindow* native = window->testAttribute(Qt::WA_WState_Created) ? window->windowHandle() : nullptr;
  const QMargins m = native ? native->frameMargins() : QMargins();
  // Example: with margins left 4 and top 24, a frame at (100, 50) puts the client area at (104,
  // 74).
  if (!native)
    window->move(at);
  else if (m.isNull())
    native->setFramePosition(at);
  else
    window->setGeometry(QRect(at + QPoint(m.left(), m.top()), window->size()));
}
