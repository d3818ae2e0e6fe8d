// Where a window goes on the desktop: a stored position of -99/-99 centres it, and a position
// that puts it partly off the desktop moves it fully onto it (a window wider or higher than the
// desktop ends at 0). Used for the main, summary, pressure and target windows.
#pragma once

class QWidget;

struct TPlacement {
  int left;
  int top;
};

// The rule on numbers: the window's position and outer size, the desktop's size.
TPlacement PlaceOnDesktop(int left, int top, int width, int height, int desktopWidth, int desktopHeight);

// Moves the form to the stored position (left, top) by the rule, on the available area of its
// screen (the primary screen when it has none).
void PlaceFormOnDesktop(QWidget* form, int left, int top);
// The same from the form's present position.
void PlaceFormOnDesktop(QWidget* form);
