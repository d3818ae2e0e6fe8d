// The test loop without the form: a recording stand-in for the main window, the shipped
// settings, and the simulated instrument on a fake clock that the main window's clock follows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FakeSetupFields.h"
#include "HeadingLayout.h"
#include "Helpers.h"
#include "LinkClock.h"
#include "MainWindowState.h"
#include "PrjConst.h"
#include "RecordFiles.h"
#include "RecordTransfer.h"
#include "ScriptedUserInterface.h"
#include "SelectionGating.h"
#include "Settings.h"
#include "SimulatedInstrument.h"
#include "TempFolder.h"
#include "TestLoop.h"
#include "TestingPageLogic.h"
#include "USBUnit.h"
#include "Units.h"
#include "UsbDriverFactory.h"

// Takes the instrument, its clock and the link's state away again at the end of a test.
inline void DetachInstrument() {
  SetUsbDriver(nullptr);
  SetLinkClock(nullptr);
  ResetLinkState();
}

// The main window as the loop sees it, recording what is asked of it.
class FakeTestWindow : public TTestWindow {
 public:
  bool timer = false, safety = false, locked = false, linkBusy = false;
  int safetyStarts = 0;
  std::string statusText;
  TColor statusColor = 0;
  bool statusVisible = false;
  std::vector<std::string> statusSeen;  // every status text shown, in order
  bool connectedButtons = false, runButtons = false;
  int page = 0;
  bool autoOmit = false, editSign = false, readBurst = false;
  std::string nameLabel;
  int groupLabel = -1, shotsLabel = -1;
  int selectedRow = 0, gridRows = 0;
  std::map<int, std::vector<TRowCell>> rows;  // the cells of each row as last written
  int rowWrites = 0, curveDraws = 0, hits = 0, redraws = 0, prepares = 0, tidies = 0;
  std::vector<int> highlighted, selected, refreshed;
  int summaryFills = 0;
  int connectionDialogs = 0, burstDialogs = 0;
  std::vector<std::string> dialogCommands;
  std::vector<std::string> reports;  // "file|name|group"
  FakeSetupFields fields;
  // What the connection dialog does; by default it connects as its Begin Test would.
  std::function<bool(const std::string&)> connectionDialog = [](const std::string&) {
    return ConnectInstrument();
  };

  void SetTestLoopTimer(bool on) override { timer = on; }
  bool TestLoopTimerEnabled() override { return timer; }
  void SetSafetyTimer(bool on) override {
    safety = on;
    if (on) ++safetyStarts;
  }
  void ShowStatus(const std::string& text, TColor color, bool visible) override {
    statusText = text;
    statusColor = color;
    statusVisible = visible;
    statusSeen.push_back(text);
  }
  void LockWindow(bool on) override { locked = on; }
  void LinkBusyChanged(bool on) override { linkBusy = on; }
  void ShowLinkButtons(bool connected) override { connectedButtons = connected; }
  void EnableRunButtons(bool on) override { runButtons = on; }
  void ShowPage(int p) override { page = p; }
  void ShowSetupFirstPage() override {}
  void PrepareTestingPage() override {
    ++prepares;
    StatusIndicatorState = -1;
    rows.clear();
    if (EquipmentPicture == 3 || EquipmentPicture == 7) SetSmallTargetGeometry(CurrentTest.TrgtSize);
  }
  void SetAutoOmitVisible(bool v) override { autoOmit = v; }
  void SetEditSignVisible(bool v) override { editSign = v; }
  void SetReadBurstVisible(bool v) override { readBurst = v; }
  void SetTestNameLabel(const std::string& n) override { nameLabel = n; }
  void SetTestGroupLabel(int g) override { groupLabel = g; }
  void SetTestShotsLabel(int s) override { shotsLabel = s; }
  void SelectGridRow(int r) override { selectedRow = r; }
  int SelectedRow() override { return selectedRow; }
  void SetGridRows(int r) override { gridRows = r; }
  void ShowShotRow(int n) override {
    if (!ShotPresent[n]) return;
    rows[n] = ShotRowCells(n);
    ++rowWrites;
  }
  void DrawShotCurves(int) override { ++curveDraws; }
  void RefreshGridRow(int r) override {
    refreshed.push_back(r);
    if (ShotPresent[r]) rows[r] = ShotRowCells(r);
  }
  void DrawHit(int) override { ++hits; }
  void RedrawTarget() override { ++redraws; }
  void HighlightShot(int n) override { highlighted.push_back(n); }
  bool gridTakesSelection = true;
  void SelectShot(int n) override {
    if (gridTakesSelection) selectedRow = n;
    selected.push_back(n);
  }
  void ShowPressureRound(int) override {}
  void LayoutSummary() override {}
  void ClearSummary() override {}
  void FillSummary() override { ++summaryFills; }
  void TidyResultWindows() override { ++tidies; }
  TSetupFields& Fields() override { return fields; }
  void EnableSetupEdits(bool) override {}
  void StampSetupDate() override { ShownTestDate = MainWindowNow(); }
  void SetLoadLabels(const std::string&, const std::string&) override {}
  bool RunConnectionDialog(const std::string& command) override {
    ++connectionDialogs;
    dialogCommands.push_back(command);
    AbortRequested = false;
    return connectionDialog(command);
  }
  void ShowBurstDataDialog() override { ++burstDialogs; }
  void RunAutoReportExport(const std::string& file, const std::string& name, int group) override {
    reports.push_back(file + "|" + name + "|" + std::to_string(group));
  }

  // The text of row n's cell in column `column` (0 = not written).
  std::string Cell(int n, int column) const {
    auto it = rows.find(n);
    if (it == rows.end()) return {};
    for (const TRowCell& c : it->second)
      if (c.column == column) return c.text;
    return {};
  }
};

// Pressure A and B, three screens and the target, every measurement of a normal test.
inline TMeasurementFlags FullFlags() {
  TMeasurementFlags f = TMeasurementFlags::Defaults();
  f.EquipPressXducers = f.EquipXducerAB = f.EquipAcousticTarget = true;
  f.PressCurveA = f.PeakPressA = f.TimeToPeakA = true;
  f.PressCurveB = f.PeakPressB = true;
  f.TargetCoordinates = f.TimeOfFlight = f.DownrangeVelocity = true;
  f.TimeOfDayFired = true;
  return f;
}
inline TMeasurementFlags BurstFlags() {
  TMeasurementFlags f;
  f.EquipMuzzleScreens = true;
  f.RoundNumber = f.BurstRateOfFire = f.BurstInstVelocity = f.BurstEpochTime = true;
  return f;
}
inline SimulatedShot GoodShot(double x = 0, double y = 0) {
  SimulatedShot s;
  s.impactX = x;
  s.impactY = y;
  return s;
}
inline SimulatedShot BadShot() {
  SimulatedShot s;
  s.velocity = 6000;  // beyond the drag table
  return s;
}

// The main window's clock follows the link's.
inline TDateTime LinkClockNow() {
  return 45292.5 + static_cast<double>(Clock().NowNs()) / 86'400'000'000'000.0;
}

class TestLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    ResetMainWindowState();
    ResetLinkState();
    ProgramFolder = std::string(QUELLON_DATA_DIR) + "/";
    ReadSettings();
    ASSERT_EQ(FileErrorState, 0);
    ReadOpenMode = kReadOpenMode;
    WriteOpenMode = kWriteOpenMode;
    Settings.UseEnglishUnits = true;
    ReadMeasurementUnits();
    Settings.TestFile = folder / "TestData.qln";
    TempFile = folder / "_tstdat_.tmp";
    Settings.AutoGenerateReport = Settings.AutoExportTest = false;
    SetLinkClock(&clock);
    auto s = std::make_unique<SimulatedInstrument>(clock);
    sim = s.get();
    SetUsbDriver(std::move(s));
    SetMainWindowClock(LinkClockNow);
    // The setup of the window: the built-in defaults on the simulated range.
    SetDefaultFields(win.fields);
    CheckTestFields(win.fields);
    win.fields.texts["EditTestName"] = "Loop test";
    win.fields.texts["EditMuzlToScr1"] = "15.00";
    win.fields.texts["EditScr1ToScr3"] = "4.00";
    win.fields.texts["EditMuzlToTrgt"] = "300.00";
    win.fields.texts["EditTrgtSize"] = "48.00";
    win.fields.texts["sbnDragTable"] = "G1";
    win.fields.texts["EditTemperature"] = "59.00";  // the simulated shots' air
    win.fields.timeBase = 5;
    win.fields.selected[0] = win.fields.selected[1] = 0;
    UseFlags(FullFlags());
  }
  void TearDown() override {
    SetMainWindowClock(nullptr);
    DetachInstrument();
    ResetMainWindowState();
    ResetProgramState();
  }

  // The selection as the setup page leaves it: flags, record, column table and shot limit.
  void UseFlags(const TMeasurementFlags& f) {
    MeasurementFlags = f;
    EquipmentPicture = EquipmentPictureOf(f);
    ClearTestRecord();
    FieldsToTestRecord(win.fields);
    ASSERT_TRUE(
        BuildColumnTable([](const std::string& t) { return static_cast<int>(t.size()) * 6; }, nullptr));
  }

  // Begin Test, through to the armed state.
  void Begin() {
    loop.BeginTestClick();
    ASSERT_TRUE(LinkConnected) << "not connected";
    ASSERT_TRUE(TestRunning);
    ASSERT_EQ(TestState, 2);
    Tick();
    ASSERT_TRUE(sim->armed());
  }
  // One tick of the 250 ms timer, when it runs.
  bool Tick() {
    if (!win.timer) return false;
    clock.AdvanceMs(250);
    loop.TimerTestLoopTimer();
    return true;
  }
  // Ticks until the loop is armed and waiting again (or stops).
  void TickUntilArmed(int max = 40) {
    for (int i = 0; i < max; ++i) {
      if (sim->armed() && (TestState == 1 || TestState == 3)) return;
      if (!Tick()) return;
    }
  }
  // A shot fired at the armed instrument and processed by the loop.
  void Shoot(const SimulatedShot& s) {
    ASSERT_TRUE(sim->armed());
    const int transfers = sim->transfers;
    sim->FireNow(s);
    for (int i = 0; i < 20 && sim->transfers == transfers && Tick(); ++i) {
    }
    ASSERT_GT(sim->transfers, transfers) << "the shot was not fetched";
    TickUntilArmed();
  }
  // The temporary file's group.
  TTestRecord TempRecord() {
    const TTestRecord current = CurrentTest;
    EXPECT_TRUE(ReadTestRecord(TempFile, 1)) << "no temp file";
    TTestRecord r = CurrentTest;
    CurrentTest = current;
    return r;
  }
  static int Count(const std::string& s, char c) {
    return static_cast<int>(std::count(s.begin(), s.end(), c));
  }

  TempFolder folder;
  FakeLinkClock clock;
  ScriptedUserInterface ui;
  SimulatedInstrument* sim = nullptr;
  FakeTestWindow win;
  TTestLoop loop{win};
};
