/*
 * Defines the main window's globals at their start values and lets a replaceable clock stand for
 * the present time. ResetMainWindowState restores these values and also clears the heading layout,
 * column table and shot limit.
 */
#include "MainWindowState.h"

#include "HeadingLayout.h"
#include "Statistics.h"

int TestState = kTestIdle;
bool TestRunning = false;
bool ReplayMode = false;
TDateTime ArmTime = 0;
int StatusIndicatorState = 0;
bool ModifyMode = false;
int EquipmentPicture = 0;
TDateTime ShownTestDate = 0;
bool SelectionRefreshing = false;
bool LoadSaveGun = false;
bool StartupDone = false;

namespace {
// Null selects CurrentDateTime in MainWindowNow.
TDateTime (*gClock)() = nullptr;
}

TDateTime MainWindowNow() {
  return gClock ? gClock() : CurrentDateTime();
}

void SetMainWindowClock(TDateTime (*clock)()) {
  gClock = clock;
}

void ResetMainWindowState() {
  TestState = kTestIdle;
  TestRunning = false;
  ReplayMode = false;
  ArmTime = 0;
  StatusIndicatorState = 0;
  ModifyMode = false;
  EquipmentPicture = 0;
  ShownTestDate = 0;
  SelectionRefreshing = false;
  LoadSaveGun = false;
  StartupDone = false;
  HeadingLayout = THeadingRecord{};
  HeadingScratch = THeadingRecord{};
  ColumnTable = TColumnTable{};
  MaxShots = 0;
}
