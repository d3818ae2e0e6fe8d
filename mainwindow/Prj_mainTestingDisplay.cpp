// The testing display: the grid of shots, the curve strip, the small target and the window
// toggles live on the testing page (TestingPage.cpp); the main window passes the calls of
// the other windows on to it.
#include "Prj_main.h"
#include "TestingPage.h"

void TPrjMainForm::SelectShot(int n) {
  if (TTestingPage* p = TestingPage()) p->SelectShot(n);
}
void TPrjMainForm::RedrawTarget() {
  if (TTestingPage* p = TestingPage()) p->RedrawTarget();
}
void TPrjMainForm::HighlightShot(int n) {
  if (TTestingPage* p = TestingPage()) p->HighlightShot(n);
}
