#include "FramePosition.h"

#include <QWidget>
#include <QWindow>

QPoint FramePosition(const QWidget* window) {
  if (window->testAttribute(Qt::WA_WState_Created) && window->windowHandle() && window->isVisible())
    return window->windowHandle()->framePosition();
  return window->pos();
}
