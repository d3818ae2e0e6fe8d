// Where a window goes on the desktop: a stored position of -99/-99 centres it, and a position
// that puts it partly off the desktop moves it fully onto it (a window wider or higher than the
// desktop ends at 0). Used for the main, summary, pressure and target windows.
//
// A position is the top left corner of the window's frame, title bar included: what
// FramePosition gives when the window closes is where the frame goes at the next start.
#pragma once

class QWidget;

struct TPlacement {
  int left;
  int top;
};

// The rule on numbers: the stored position, the window's outer size, and the desktop (its size
// and its top left corner). Worked in wide arithmetic, so a stored value of any size gives a
// place on the desktop.
TPlacement PlaceOnDesktop(int left, int top, int width, int height, int desktopWidth, int desktopHeight,
                          int desktopLeft = 0, int desktopTop = 0);

// Moves the form to the stored position (left, top) by the rule, on the available area of its
// screen (the primary screen when it has none). While the window manager has not framed the form
// yet, its frame is not known: the form is then placed by its own size, and placed again by the
// rule as soon as its frame is known, so the whole frame ends up on the desktop at the stored
// place.
void PlaceFormOnDesktop(QWidget* form, int left, int top);
// The same from the form's present position.
void PlaceFormOnDesktop(QWidget* form);
