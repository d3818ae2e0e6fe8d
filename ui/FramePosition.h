// The position a window stores when it closes: the top left corner of its frame, title bar
// included, as the window manager has it; move() takes it back at the next start.
#pragma once

#include <QPoint>

class QWidget;

// Asks the window itself: a widget's own pos() can lag behind the window manager's framing of it.
QPoint FramePosition(const QWidget* window);

// Moves the window's frame to `at`. A window not shown yet takes the position as its frame's (the
// window manager then puts the frame there when it maps it, unless the window changes its size
// before); a shown one that is not framed yet is moved by its frame; a framed one by its client
// area, the frame's margins known.
void MoveFrameTo(QWidget* window, QPoint at);
