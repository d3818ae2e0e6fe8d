// The main window's own program-wide variables, read by the test workflow, the commands, the
// result windows and the reports. They start zero and live for the whole run, like the core's
// state; the heading layout and column table are in PrjConst.h, the shot limit in HeadingLayout.h.
#pragma once

#include "Records.h"

// The test loop's states, by the values TestState holds.
enum TestStateValue : int {
  kTestIdle = 0,
  kTestWaitingForShot = 1,
  kTestArm = 2,
  kTestBurstArmed = 3,
  kTestDataWaiting = 4,  // the instrument held a shot when armed
};
extern int TestState;      // a TestStateValue
extern bool TestRunning;   // a live test runs; every state of the loop re-arms from it
extern bool ReplayMode;    // the testing page shows a stored group
extern TDateTime ArmTime;  // when the instrument was last armed
extern int StatusIndicatorState;

// Setup pages.
extern bool ModifyMode;           // a stored test is being modified; the equipment is locked
extern int EquipmentPicture;      // page of the equipment pictures: 0, 1, 3, 5 or 7
extern TDateTime ShownTestDate;   // date and time of the setup shown in EditDate and EditTime
extern bool SelectionRefreshing;  // the program itself sets the selection controls
extern bool LoadSaveGun;          // the Load/Save menu belongs to the gun panel (else the load)

// The first activation has run.
extern bool StartupDone;

// The present moment as the main window's records and setup see it: the local clock, or the
// clock a test puts in its place (nullptr puts the local clock back).
TDateTime MainWindowNow();
void SetMainWindowClock(TDateTime (*clock)());

// Puts the variables above and those of the heading layout back to their start values.
void ResetMainWindowState();
