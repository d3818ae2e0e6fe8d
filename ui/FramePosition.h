// The position a window stores when it closes: the top left corner of its frame, title bar
// included, as the window manager has it; move() takes it back at the next start.
#pragma once

#include <QPoint>

class QWidget;

// Asks the window itself: a widget's own pos() can lag behind the window manager's framing of it.
QPoint FramePosition(const QWidget* window);
