// The testing display: the grid of shots, the curve strip, the small target and the window
// toggles live on the testing page (TestingPage.h), which the window makes at its creation and
// holds; the window passes the calls of the other windows on to it.
#include "Prj_main.h"

void TPrjMainForm::WireTestWorkflow() {
  testingPage_ = std::make_unique<TTestingPage>(*this);
}

TTestingPageHost::Parts TPrjMainForm::TestingPageParts() {
  Parts p;
  p.window = this;
  p.controls = &Controls;
  p.summaryWindow = &SummaryWindow;
  p.pressureWindow = &PressureWindow;
  p.targetWindow = &TargetWindow;
  return p;
}

void TPrjMainForm::SelectShot(int n) {
  if (testingPage_) testingPage_->SelectShot(n);
}
void TPrjMainForm::RedrawTarget() {
  if (testingPage_) testingPage_->RedrawTarget();
}
void TPrjMainForm::HighlightShot(int n) {
  if (testingPage_) testingPage_->HighlightShot(n);
}
