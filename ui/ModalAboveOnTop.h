// Windows that stay on top (the result windows, the record browser) are kept by the window manager
// above every other window, so a modal window of the program opened below them: the connection
// dialog, a message box, the burst dialog could lie under a result window, with its buttons out of
// reach. Once installed, a modal window shown while a window of the program that stays on top is
// open stays on top too: it opens above them (the newest in their layer) and comes to the front
// again when clicked.
#pragma once

class QWidget;

// Installs the rule on the application, once; it holds until the application ends.
void KeepModalWindowsAboveWindowsOnTop();

// Whether a window of the program other than `except` that stays on top is shown.
bool WindowOnTopShown(const QWidget* except);
