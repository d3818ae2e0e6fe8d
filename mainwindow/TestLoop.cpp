// Test run control and the test loop: the Test button, the 250 ms loop on TimerTestLoop, the
// burst read, the instrument status buttons, the connection and the end of a group. The test
// workflow connects its handlers to the window's components here.
#include "PrjMainForm.h"

void TPrjMainForm::WireTestWorkflow() {}
