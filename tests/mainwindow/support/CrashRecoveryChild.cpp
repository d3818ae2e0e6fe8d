// A Quellon killed with a group in progress, for the crash-recovery test of the main window: in
// the folder given, a live test of three shots on the simulated instrument through the test
// loop, "ready" written to the folder once the third is stored, then waiting for the next shot
// until it is killed. Exits 1 when the test could not be run that far.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "FakeSetupFields.h"
#include "HeadingLayout.h"
#include "Helpers.h"
#include "LinkClock.h"
#include "MainWindowState.h"
#include "RecordFiles.h"
#include "RecordTransfer.h"
#include "ScriptedUserInterface.h"
#include "Settings.h"
#include "SimulatedInstrument.h"
#include "TestLoop.h"
#include "TestLoopSupport.h"
#include "Units.h"
#include "UsbDriverFactory.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  ResetProgramState();
  ResetMainWindowState();
  ProgramFolder = folder;
  ReadSettings();
  ReadMeasurementUnits();
  ReadOpenMode = kReadOpenMode;
  WriteOpenMode = kWriteOpenMode;
  FakeLinkClock clock;
  SetLinkClock(&clock);
  auto s = std::make_unique<SimulatedInstrument>(clock);
  SimulatedInstrument* sim = s.get();
  SetUsbDriver(std::move(s));
  ScriptedUserInterface ui;
  FakeTestWindow win;
  SetDefaultFields(win.fields);
  CheckTestFields(win.fields);
  win.fields.texts["EditTestName"] = "Crash test";
  win.fields.texts["sbnDragTable"] = "G1";
  win.fields.timeBase = 5;
  MeasurementFlags = TMeasurementFlags::Defaults();
  if (!BuildColumnTable([](const std::string& t) { return static_cast<int>(t.size()) * 6; }, nullptr)) {
    std::fprintf(stderr, "crash child: no column table\n");
    return 1;
  }
  ClearTestRecord();
  FieldsToTestRecord(win.fields);
  TTestLoop loop(win);
  loop.BeginTestClick();
  if (!TestRunning) {
    std::fprintf(stderr, "crash child: the test did not start\n");
    return 1;
  }
  int shots = 0;
  for (int i = 0; i < 100000; ++i) {
    clock.AdvanceMs(250);
    loop.TimerTestLoopTimer();
    if (TestState == kTestWaitingForShot && sim->armed() && ShotCount == shots) {
      if (shots == 3) {
        WriteFileBytes(folder + "ready", "3");
        shots = -1;  // from now on only waiting
      } else if (shots >= 0) {
        SimulatedShot shot;
        shot.velocity = 2700 + 10 * shots;
        sim->FireNow(shot);
        ++shots;
      }
    }
    if (shots < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::fprintf(stderr, "crash child: not killed\n");
  return 1;
}
