// The testing display: the grid of shots, the curve strip, the small target and the window
// toggles. The testing display connects its handlers to the window's components here.
#include "PrjMainForm.h"

void TPrjMainForm::WireTestingDisplay() {}

// Selection, highlight and redraw of the testing page; the page draws nothing until a test or a
// replay has prepared it.
void TPrjMainForm::SelectShot(int) {}
void TPrjMainForm::RedrawTarget() {}
void TPrjMainForm::HighlightShot(int) {}
