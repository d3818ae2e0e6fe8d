// A box or dialog opens centred over the window it belongs to: the centre of its frame, title bar
// included, over the centre of that window's frame, wholly on the desktop. The window manager
// frames a box only once it is shown, so the box is placed by the frame it is expected to have
// before it is shown, and placed again once its frame is known until the window manager has it
// there.
#pragma once

class QWidget;

// Places `box` (a top-level window not shown yet) centred over `over`, the window it belongs to;
// without `over` it stays where Qt puts it. The placement holds from the box's show on.
void CentreOverWindow(QWidget* box, QWidget* over);
