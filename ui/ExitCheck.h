// An edit's exit check: the handler runs when the focus leaves the widget for another widget of
// the same window, whether or not the text changed. Focus moving to a popup menu or to another
// window (a message box, a dialog) does not count, so a box shown by the check itself does not
// run it again; nor does a focus move that a running check makes (the focus put back at once).
#pragma once

#include <functional>

class QWidget;

void InstallExitCheck(QWidget* widget, std::function<void()> onExit);

// Puts the focus back on the widget once the current event is done (a failed exit check).
// Until the focus is back (or cannot go back: the widget disabled, hidden or gone), the exit
// checks of other widgets do not run: they lose the focus only in passing.
void RefocusLater(QWidget* widget);
